#include <gdk/gdkx.h>

#include <algorithm>

#include "shell/app.hpp"
#include "window_impl.hpp"

namespace shell {
namespace {

std::unexpected<std::string> gone(const std::string& label) {
  return std::unexpected("window " + label + " no longer exists");
}

int scale_of(GtkWindow* w) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w))); }

Rect work_area_of(GdkMonitor* monitor, int scale) {
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return Rect{area.x * scale, area.y * scale, static_cast<std::uint32_t>(std::max(0, area.width)) * static_cast<std::uint32_t>(scale),
              static_cast<std::uint32_t>(std::max(0, area.height)) * static_cast<std::uint32_t>(scale)};
}

}  // namespace

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

const std::string& Window::label() const { return impl_->label; }
GtkWindow* Window::gtk_window() const { return impl_->window; }
WebKitWebView* Window::web_view() const { return impl_->view; }


WindowResult Window::show() {
  return impl_->app->main_thread().call([this]() -> WindowResult {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    d.shown_once = true;
    gtk_widget_show(GTK_WIDGET(d.window));
    return {};
  });
}

WindowResult Window::hide() {
  return impl_->app->main_thread().call([this]() -> WindowResult {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    gtk_widget_hide(GTK_WIDGET(d.window));
    return {};
  });
}

WindowResult Window::unminimize() {
  return impl_->app->main_thread().call([this]() -> WindowResult {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    gtk_window_deiconify(d.window);
    return {};
  });
}

WindowResult Window::focus() {
  return impl_->app->main_thread().call([this]() -> WindowResult {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    // A window manager with focus-stealing prevention honours a request stamped with the
    // server's current time, not GDK_CURRENT_TIME.
    guint32 stamp = GDK_CURRENT_TIME;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(d.window));
    if (gdk && GDK_IS_X11_WINDOW(gdk)) stamp = gdk_x11_get_server_time(gdk);
    gtk_window_present_with_time(d.window, stamp);
    gtk_widget_grab_focus(GTK_WIDGET(d.view));
    return {};
  });
}

WindowResult Window::maximize() {
  return impl_->app->main_thread().call([this]() -> WindowResult {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    gtk_window_maximize(d.window);
    d.wants_maximized = true;
    return {};
  });
}

WindowResult Window::unmaximize() {
  return impl_->app->main_thread().call([this]() -> WindowResult {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    gtk_window_unmaximize(d.window);
    d.wants_maximized = false;
    return {};
  });
}

WindowResult Window::close() {
  return impl_->app->main_thread().call([this]() -> WindowResult {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    gtk_window_close(d.window);
    return {};
  });
}

std::expected<bool, std::string> Window::is_visible() {
  return impl_->app->main_thread().call([this]() -> std::expected<bool, std::string> {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(d.window)));
  });
}

std::expected<bool, std::string> Window::is_maximized() {
  return impl_->app->main_thread().call([this]() -> std::expected<bool, std::string> {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    // Before the window manager has answered, the last request stands for the state.
    return d.wants_maximized;
  });
}

std::expected<bool, std::string> Window::is_minimized() {
  return impl_->app->main_thread().call([this]() -> std::expected<bool, std::string> {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    return d.iconified;
  });
}

std::expected<Rect, std::string> Window::outer_rect() {
  return impl_->app->main_thread().call([this]() -> std::expected<Rect, std::string> {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    int scale = scale_of(d.window);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(d.window));
    if (gdk && gtk_widget_get_realized(GTK_WIDGET(d.window))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      return Rect{frame.x * scale, frame.y * scale,
                  static_cast<std::uint32_t>(std::max(0, frame.width * scale)),
                  static_cast<std::uint32_t>(std::max(0, frame.height * scale))};
    }
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(d.window, &x, &y);
    gtk_window_get_size(d.window, &w, &h);
    return Rect{x * scale, y * scale, static_cast<std::uint32_t>(std::max(0, w * scale)),
                static_cast<std::uint32_t>(std::max(0, h * scale))};
  });
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> Window::inner_size() {
  using R = std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string>;
  return impl_->app->main_thread().call([this]() -> R {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    int scale = scale_of(d.window);
    int w = 0, h = 0;
    gtk_window_get_size(d.window, &w, &h);
    return std::pair{static_cast<std::uint32_t>(std::max(0, w * scale)),
                     static_cast<std::uint32_t>(std::max(0, h * scale))};
  });
}

WindowResult Window::set_inner_size(std::uint32_t width, std::uint32_t height) {
  return impl_->app->main_thread().call([this, width, height]() -> WindowResult {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    auto scale = static_cast<std::uint32_t>(scale_of(d.window));
    int w = static_cast<int>(std::max(1u, width / scale));
    int h = static_cast<int>(std::max(1u, height / scale));
    gtk_window_resize(d.window, w, h);
    // A maximized window takes this as its restored size, and no configure event reports
    // that; a normal one confirms it (or the window manager's correction) by one later.
    d.normal.width = w;
    d.normal.height = h;
    return {};
  });
}

WindowResult Window::set_outer_position(std::int32_t x, std::int32_t y) {
  return impl_->app->main_thread().call([this, x, y]() -> WindowResult {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    int scale = scale_of(d.window);
    gtk_window_move(d.window, x / scale, y / scale);
    d.normal.x = x / scale;
    d.normal.y = y / scale;
    return {};
  });
}

std::expected<std::optional<Rect>, std::string> Window::monitor_work_area() {
  using R = std::expected<std::optional<Rect>, std::string>;
  return impl_->app->main_thread().call([this]() -> R {
    Impl& d = *impl_;
    if (d.destroyed) return gone(d.label);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(d.window));
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(d.window)))
      monitor = gdk_display_get_monitor_at_window(display, gdk);
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
      monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::optional<Rect>{};
    return std::optional<Rect>{work_area_of(monitor, scale_of(d.window))};
  });
}

std::optional<WindowPlacement> Window::placement() {
  return impl_->app->main_thread().call([this]() -> std::optional<WindowPlacement> {
    Impl& d = *impl_;
    if (!d.placed) return std::nullopt;
    WindowPlacement p = d.normal;
    p.maximized = d.maximized;
    p.fullscreen = d.fullscreen;
    p.decorated = d.destroyed ? d.normal.decorated
                              : static_cast<bool>(gtk_window_get_decorated(d.window));
    return p;
  });
}

void Window::apply_placement(const WindowPlacement& p) {
  impl_->app->main_thread().call([this, p] {
    Impl& d = *impl_;
    if (d.destroyed) return;
    if (p.width > 0 && p.height > 0) {
      gtk_window_set_default_size(d.window, p.width, p.height);
      gtk_window_resize(d.window, p.width, p.height);
    }
    gtk_window_move(d.window, p.x, p.y);
    d.normal = p;
    d.placed = true;
    gtk_window_set_decorated(d.window, p.decorated);
    p.maximized ? gtk_window_maximize(d.window) : gtk_window_unmaximize(d.window);
    d.wants_maximized = p.maximized;
    p.fullscreen ? gtk_window_fullscreen(d.window) : gtk_window_unfullscreen(d.window);
  });
}

void Window::evaluate(std::string script) {
  impl_->app->main_thread().post([this, script = std::move(script)] {
    Impl& d = *impl_;
    if (d.destroyed) return;
    webkit_web_view_evaluate_javascript(d.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

std::string Window::url() {
  return impl_->app->main_thread().call([this] {
    Impl& d = *impl_;
    if (d.destroyed) return std::string{};
    const char* uri = webkit_web_view_get_uri(d.view);
    return std::string(uri ? uri : "");
  });
}

}  // namespace shell

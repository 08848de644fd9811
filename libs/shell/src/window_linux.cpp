/*
 * Implements the Window operations on GTK, GDK and WebKitGTK objects. Operations run on the main
 * thread; many go through on_live, which answers with an error once the window is destroyed, while
 * placement, apply_placement, evaluate and url test the flag themselves. Rectangles and sizes are
 * exchanged with callers in physical pixels and converted by the window's scale factor, whereas a
 * WindowPlacement stays in GTK's logical units. Impl carries the state that outlasts single calls,
 * such as the last normal geometry and the requested maximized state.
 */
#include <gdk/gdkx.h>

#include <algorithm>
#include <type_traits>

#include "shell/app.hpp"
#include "window_impl.hpp"

namespace shell {
namespace {

std::unexpected<std::string> gone(const std::string& label) {
  return std::unexpected("window " + label + " no longer exists");
}

// Runs `op` on the main thread against the window's toolkit objects; a window already
// destroyed answers with an error naming it instead.
template <class T = void, class F>
std::expected<T, std::string> on_live(Window::Impl& d, F op) {
  return d.app->main_thread().call([&d, op]() -> std::expected<T, std::string> {
    // The flag is read inside the main-thread call, directly before op. Read on the caller's
    // thread, it could be out of date by the time op runs.
    if (d.destroyed) return gone(d.label);
    if constexpr (std::is_void_v<T>) {
      op(d);
      return {};
    } else {
      return op(d);
    }
  });
}

// Kept at 1 or more because set_inner_size and set_outer_position divide by it.
int scale_of(GtkWindow* w) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w))); }

// Logical units to physical pixels; a negative extent counts as none.
Rect scaled(const GdkRectangle& r, int scale) {
  // At scale 2, a 400x300 rectangle at (-10, 20) becomes 800x600 at (-20, 40). Coordinates may be
  // negative, so just the extents are clamped.
  return Rect{r.x * scale, r.y * scale, static_cast<std::uint32_t>(std::max(0, r.width * scale)),
              static_cast<std::uint32_t>(std::max(0, r.height * scale))};
}

// Runs on the realize signal, when the GdkWindow exists. The function bits travel inside the
// user-data pointer itself, so there is nothing to free.
void offer_functions(GtkWidget* widget, gpointer data) {
  const auto functions = static_cast<GdkWMFunction>(GPOINTER_TO_INT(data));
  if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_set_functions(gdk, functions);
}

}  // namespace

void apply_window_kind(GtkWindow* window, WebKitWebView* view, const WindowConfig& config) {
  if (config.transparent) {
    // Only a compositing desktop shows what lies behind an RGBA window; elsewhere its clear
    // parts would be black, so the window keeps its own background behind the page.
    GtkWidget* widget = GTK_WIDGET(window);
    GdkScreen* screen = gtk_widget_get_screen(widget);
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    if (rgba && gdk_screen_is_composited(screen)) {
      // GTK does not recreate an existing GdkWindow for a new visual, so this has to happen before
      // the window is realized.
      gtk_widget_set_visual(widget, rgba);
      gtk_widget_set_app_paintable(widget, TRUE);
    }
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  if (config.visible_on_all_workspaces) gtk_window_stick(window);
  // If both functions are offered, no hint is set and the window manager's defaults stand,
  // whatever resizable says.
  if (!config.minimizable || !config.maximizable) {
    // The hint lists what the window manager may offer; it needs the realized window.
    int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
    // A fixed-size window that may be minimized but not maximized ends up with move, close and
    // minimize.
    if (config.resizable) functions |= GDK_FUNC_RESIZE;
    if (config.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    g_signal_connect(window, "realize", G_CALLBACK(offer_functions), GINT_TO_POINTER(functions));
  }
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

const std::string& Window::label() const { return impl_->label; }
GtkWindow* Window::gtk_window() const { return impl_->window; }
WebKitWebView* Window::web_view() const { return impl_->view; }


WindowResult Window::show() {
  return on_live(*impl_, [](Impl& d) {
    d.shown_once = true;
    gtk_widget_show(GTK_WIDGET(d.window));
  });
}

WindowResult Window::hide() {
  return on_live(*impl_, [](Impl& d) { gtk_widget_hide(GTK_WIDGET(d.window)); });
}

WindowResult Window::unminimize() {
  return on_live(*impl_, [](Impl& d) { gtk_window_deiconify(d.window); });
}

WindowResult Window::focus() {
  return on_live(*impl_, [](Impl& d) {
    // A window manager with focus-stealing prevention honours a request stamped with the
    // server's current time, not GDK_CURRENT_TIME.
    guint32 stamp = GDK_CURRENT_TIME;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(d.window));
    // Server time is an X11 notion; on other backends, or before the window is realized, the stamp
    // stays GDK_CURRENT_TIME.
    if (gdk && GDK_IS_X11_WINDOW(gdk)) stamp = gdk_x11_get_server_time(gdk);
    gtk_window_present_with_time(d.window, stamp);
    // Presenting activates the window, but inside it the keyboard focus still has to be given to
    // the page.
    gtk_widget_grab_focus(GTK_WIDGET(d.view));
  });
}

WindowResult Window::maximize() {
  return on_live(*impl_, [](Impl& d) {
    gtk_window_maximize(d.window);
    // The window manager acts on the request later, if at all, so the wish is recorded here for
    // is_maximized.
    d.wants_maximized = true;
  });
}

WindowResult Window::unmaximize() {
  return on_live(*impl_, [](Impl& d) {
    gtk_window_unmaximize(d.window);
    d.wants_maximized = false;
  });
}

WindowResult Window::close() {
  // This is a request, like a click on the close button: a delete-event handler can still keep the
  // window open.
  return on_live(*impl_, [](Impl& d) { gtk_window_close(d.window); });
}

std::expected<bool, std::string> Window::is_visible() {
  return on_live<bool>(*impl_, [](Impl& d) {
    return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(d.window)));
  });
}

std::expected<bool, std::string> Window::is_maximized() {
  // Before the window manager has answered, the last request stands for the state.
  return on_live<bool>(*impl_, [](Impl& d) { return d.wants_maximized; });
}

std::expected<bool, std::string> Window::is_minimized() {
  return on_live<bool>(*impl_, [](Impl& d) { return d.iconified; });
}

std::expected<Rect, std::string> Window::outer_rect() {
  return on_live<Rect>(*impl_, [](Impl& d) {
    int scale = scale_of(d.window);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(d.window));
    // Once realized, the window can report its real frame, including the window manager's
    // decorations.
    if (gdk && gtk_widget_get_realized(GTK_WIDGET(d.window))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      return scaled(frame, scale);
    }
    // Before that, GTK's own position and size serve as an estimate; this size leaves out the
    // decorations.
    GdkRectangle guess{};
    gtk_window_get_position(d.window, &guess.x, &guess.y);
    gtk_window_get_size(d.window, &guess.width, &guess.height);
    return scaled(guess, scale);
  });
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> Window::inner_size() {
  return on_live<std::pair<std::uint32_t, std::uint32_t>>(*impl_, [](Impl& d) {
    int scale = scale_of(d.window);
    int w = 0, h = 0;
    // GTK's size excludes the window manager's frame, unlike the frame extents that outer_rect
    // reports.
    gtk_window_get_size(d.window, &w, &h);
    return std::pair{static_cast<std::uint32_t>(std::max(0, w * scale)),
                     static_cast<std::uint32_t>(std::max(0, h * scale))};
  });
}

WindowResult Window::set_inner_size(std::uint32_t width, std::uint32_t height) {
  return on_live(*impl_, [width, height](Impl& d) {
    auto scale = static_cast<std::uint32_t>(scale_of(d.window));
    // Division rounds down, and the result is raised to 1 because GTK wants positive sizes: 801x0
    // at scale 2 becomes 400x1.
    int w = static_cast<int>(std::max(1u, width / scale));
    int h = static_cast<int>(std::max(1u, height / scale));
    gtk_window_resize(d.window, w, h);
    // A maximized window takes this as its restored size, and no configure event reports
    // that; a normal one confirms it (or the window manager's correction) by one later.
    d.normal.width = w;
    d.normal.height = h;
  });
}

WindowResult Window::set_outer_position(std::int32_t x, std::int32_t y) {
  return on_live(*impl_, [x, y](Impl& d) {
    int scale = scale_of(d.window);
    // Division truncates towards zero: at scale 2, x = -5 moves the window to -2.
    gtk_window_move(d.window, x / scale, y / scale);
    // Stored in logical units, as placement reports them and apply_placement passes them to GTK
    // without scaling.
    d.normal.x = x / scale;
    d.normal.y = y / scale;
  });
}

std::expected<std::optional<Rect>, std::string> Window::monitor_work_area() {
  return on_live<std::optional<Rect>>(*impl_, [](Impl& d) -> std::optional<Rect> {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(d.window));
    // The monitor the window is on comes first, then the primary one, then the first in the list.
    // If none is found the call still succeeds, with an empty optional; the error is kept for a
    // destroyed window.
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(d.window)))
      monitor = gdk_display_get_monitor_at_window(display, gdk);
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
      monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return scaled(area, scale_of(d.window));
  });
}

std::optional<WindowPlacement> Window::placement() {
  return impl_->app->main_thread().call([this]() -> std::optional<WindowPlacement> {
    Impl& d = *impl_;
    // Until a real placement exists there is nothing worth saving, and default values must not
    // pass for a position.
    if (!d.placed) return std::nullopt;
    // The geometry is that of the last normal state, so a maximized window reports the size it
    // will return to, along with its current modes.
    WindowPlacement p = d.normal;
    p.maximized = d.maximized;
    p.fullscreen = d.fullscreen;
    // A destroyed window can still be asked. Its GTK object must not be touched then, so the
    // stored decoration flag is used.
    p.decorated = d.destroyed ? d.normal.decorated
                              : static_cast<bool>(gtk_window_get_decorated(d.window));
    return p;
  });
}

void Window::apply_placement(const WindowPlacement& p) {
  impl_->app->main_thread().call([this, p] {
    Impl& d = *impl_;
    if (d.destroyed) return;
    // A placement without a usable size still moves the window, sets its modes and leaves the size
    // alone.
    if (p.width > 0 && p.height > 0) {
      // The default size serves a window that has not been shown yet, the resize one that already
      // has.
      gtk_window_set_default_size(d.window, p.width, p.height);
      gtk_window_resize(d.window, p.width, p.height);
    }
    gtk_window_move(d.window, p.x, p.y);
    // The normal geometry is recorded and requested before the modes below, so that leaving
    // maximized or full screen has something to return to.
    d.normal = p;
    d.placed = true;
    gtk_window_set_decorated(d.window, p.decorated);
    p.maximized ? gtk_window_maximize(d.window) : gtk_window_unmaximize(d.window);
    // Set at once, so that is_maximized agrees with the placement before the window manager has
    // reacted.
    d.wants_maximized = p.maximized;
    p.fullscreen ? gtk_window_fullscreen(d.window) : gtk_window_unfullscreen(d.window);
  });
}

void Window::evaluate(std::string script) {
  // Posted work runs at once on the main thread and is queued from any other, where the caller
  // does not wait. The task captures this, so the Window object must still exist when it runs.
  impl_->app->main_thread().post([this, script = std::move(script)] {
    Impl& d = *impl_;
    // Tested when the task runs, since the window may have been destroyed while it was queued.
    if (d.destroyed) return;
    // No callback is given, so neither the script's result nor its errors come back.
    webkit_web_view_evaluate_javascript(d.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

std::string Window::url() {
  return impl_->app->main_thread().call([this] {
    Impl& d = *impl_;
    // A destroyed window and a view without a URI both give an empty string, so the caller cannot
    // tell them apart.
    if (d.destroyed) return std::string{};
    const char* uri = webkit_web_view_get_uri(d.view);
    return std::string(uri ? uri : "");
  });
}

}  // namespace shell

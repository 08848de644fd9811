/*
 * Places, shows and hides the main window and the typing-speed widget, and decides what a close
 * request means for each. `run` uses these functions at start-up and as callbacks for window
 * events and second launches; the tray and the commands also come here to bring the main window
 * forward. Windows are looked up by label on every call, so no pointer outlives a closed window.
 * The main window hides on close only while a tray icon is shown, and most failures are logged
 * rather than passed on.
 */
#include "host_app/windows.hpp"

#include <algorithm>

#include "host_app/preferences.hpp"
#include "host_app/state.hpp"
#include "platform/log.hpp"
#include "platform/windows_build.hpp"
#include "shell/plugins/desktop.hpp"

namespace host_app {
namespace {

constexpr std::string_view kWindowTarget = "corvane_ui_lib::window";
constexpr std::string_view kWidgetTarget = "corvane_ui_lib::widget";

// Moves a span so it lies inside the area: start 1900 and size 300 in an area from 0 to 1920 gives
// 1620.
std::int32_t clamp_start(std::int32_t start, std::int32_t area_start, std::uint32_t area_size,
                         std::uint32_t size) {
  auto low = std::int64_t{area_start};
  // 64-bit, since a 32-bit start plus an unsigned size can overflow. A span larger than the area
  // makes `high` fall below `low`; the `max` keeps the clamp's bounds in order, and the span then
  // starts at the area's edge.
  auto high = low + std::int64_t{area_size} - std::int64_t{size};
  return static_cast<std::int32_t>(std::clamp(std::int64_t{start}, low, std::max(low, high)));
}

}  // namespace

// The size is cut first and the position computed from the cut size: x 1800 and width 2000 in an
// area 1920 wide from 0 gives width 1920 at x 0.
shell::Rect fit_rect_to_area(shell::Rect rect, shell::Rect area) {
  shell::Rect fitted;
  fitted.width = std::min(rect.width, area.width);
  fitted.height = std::min(rect.height, area.height);
  fitted.x = clamp_start(rect.x, area.x, area.width, fitted.width);
  fitted.y = clamp_start(rect.y, area.y, area.height, fitted.height);
  return fitted;
}

void fit_main_window(shell::App& app) {
  shell::Window* window = app.window(kMainLabel);
  if (!window) return;
  auto fail = [](const std::string& error) {
    platform::log::warn(kWindowTarget, "failed to fit the main window to its monitor",
                        {{"error", error}});
  };
  auto area = window->monitor_work_area();
  if (!area) return fail(area.error());
  // No work area is known, so there is nothing to fit to; this is not an error.
  if (!*area) return;
  auto maximized = window->is_maximized();
  if (!maximized) return fail(maximized.error());
  // A maximized window would report its maximized bounds. It is restored first, so that the size
  // it later returns to is the one that gets fitted, and maximized again at the end.
  if (*maximized)
    if (auto r = window->unmaximize(); !r) return fail(r.error());
  auto outer = window->outer_rect();
  if (!outer) return fail(outer.error());
  auto inner = window->inner_size();
  if (!inner) return fail(inner.error());
  auto fitted = fit_rect_to_area(*outer, **area);
  if (fitted != *outer) {
    // Only the inner size can be set, so the frame is taken off. Outer 1010 by 740 with inner 1000
    // by 700 has a frame of 10 by 40; fitted to 800 by 600 the inner size is 790 by 560. The
    // comparisons keep the unsigned subtractions from wrapping.
    auto frame_w = outer->width > inner->first ? outer->width - inner->first : 0u;
    auto frame_h = outer->height > inner->second ? outer->height - inner->second : 0u;
    auto w = fitted.width > frame_w ? fitted.width - frame_w : 0u;
    auto h = fitted.height > frame_h ? fitted.height - frame_h : 0u;
    if (auto r = window->set_inner_size(w, h); !r) return fail(r.error());
    if (auto r = window->set_outer_position(fitted.x, fitted.y); !r) return fail(r.error());
  }
  if (*maximized)
    if (auto r = window->maximize(); !r) return fail(r.error());
}

void surface_main(shell::App& app) {
  shell::Window* window = app.window(kMainLabel);
  if (!window) {
    platform::log::warn(kWindowTarget, "main window not found; cannot surface");
    return;
  }
  // A failed show is logged, and the focus is still tried.
  if (auto r = window->show(); !r)
    platform::log::warn(kWindowTarget, "failed to show main window", {{"error", r.error()}});
  (void)window->unminimize();
  if (auto r = window->focus(); !r)
    platform::log::warn(kWindowTarget, "failed to focus main window", {{"error", r.error()}});
}

// The outline stands in for a shadow: build 21999 gets it whatever `shadow` says, while 22000 or
// no build number gets it only when `shadow` is false.
std::string widget_page_path(std::optional<std::uint32_t> build_number, bool shadow) {
  const bool old_windows = build_number && *build_number < 22000;
  return old_windows || !shadow ? "/widget/typing-speed?outline" : "/widget/typing-speed";
}

shell::WindowConfig widget_window_config(std::optional<std::uint32_t> build_number) {
  shell::WindowConfig config;
  config.label = std::string(kWidgetLabel);
  // An undecorated X11 window gets no shadow from the window manager.
  config.path = widget_page_path(build_number, false);
  config.title = "Typing speed";
  config.width = 268;
  config.height = 244;
  // A window that cannot be resized takes the size its view asks for.
  config.min_width = 268;
  config.min_height = 244;
  config.resizable = false;
  config.minimizable = false;
  config.maximizable = false;
  config.decorations = false;
  config.transparent = true;
  config.always_on_top = true;
  config.visible_on_all_workspaces = true;
  config.skip_taskbar = true;
  return config;
}

std::expected<void, std::string> build_widget_window(shell::App& app) {
  auto window = app.create_window(widget_window_config(platform::windows_build_number()));
  if (!window) return std::unexpected(window.error());
  // A focus failure is returned as the error even though the window now exists.
  return (*window)->focus();
}

std::expected<void, std::string> show_widget(shell::App& app) {
  shell::Window* window = app.window(kWidgetLabel);
  if (!window) return build_widget_window(app);
  auto visible = window->is_visible();
  if (!visible) return std::unexpected(visible.error());
  // An already visible widget is left alone and counts as success.
  if (*visible) return {};
  return window->show();
}

void hide_widget(shell::App& app) {
  shell::Window* window = app.window(kWidgetLabel);
  if (!window) return;
  if (auto r = window->hide(); !r)
    platform::log::warn(kWidgetTarget, "failed to hide the typing-speed widget",
                        {{"error", r.error()}});
}

void on_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  if (window.label() == kMainLabel) {
    auto* tray = app.state().find<TrayIcon>();
    if (!tray || !tray->shown) return;  // no tray: the window closes
    // Comes before the hide, so a hide that fails leaves the window open instead of closed.
    event.prevent_close();
    if (auto r = window.hide(); !r) {
      platform::log::warn(kWindowTarget, "failed to hide main window into tray",
                          {{"error", r.error()}});
    }
  } else if (window.label() == kWidgetLabel) {
    event.prevent_close();
    hide_widget(app);
    // The preference follows the window: the service is told, and its next document keeps the
    // widget hidden.
    start_set_widget_off(app);
  }
}

void on_second_instance(shell::App& app, const shell::plugins::Launch& launch) {
  // A link of our scheme among the arguments reaches the page through the plug-in's event.
  if (auto* links = app.plugin<shell::plugins::DeepLinkPlugin>()) links->handle_launch(launch.args);
  // Runs with or without a link, so starting the program again brings up the window that is
  // already running.
  surface_main(app);
}

}  // namespace host_app

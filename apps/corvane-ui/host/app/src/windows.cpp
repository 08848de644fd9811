#include "host_app/windows.hpp"

#include <algorithm>

#include "host_app/state.hpp"
#include "platform/log.hpp"
#include "shell/plugins/desktop.hpp"

namespace host_app {
namespace {

constexpr std::string_view kWindowTarget = "corvane_ui_lib::window";
constexpr std::string_view kWidgetTarget = "corvane_ui_lib::widget";

std::int32_t clamp_start(std::int32_t start, std::int32_t area_start, std::uint32_t area_size,
                         std::uint32_t size) {
  auto low = std::int64_t{area_start};
  auto high = low + std::int64_t{area_size} - std::int64_t{size};
  return static_cast<std::int32_t>(std::clamp(std::int64_t{start}, low, std::max(low, high)));
}

}  // namespace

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
  if (!*area) return;
  auto maximized = window->is_maximized();
  if (!maximized) return fail(maximized.error());
  if (*maximized)
    if (auto r = window->unmaximize(); !r) return fail(r.error());
  auto outer = window->outer_rect();
  if (!outer) return fail(outer.error());
  auto inner = window->inner_size();
  if (!inner) return fail(inner.error());
  auto fitted = fit_rect_to_area(*outer, **area);
  if (fitted != *outer) {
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
  if (auto r = window->show(); !r)
    platform::log::warn(kWindowTarget, "failed to show main window", {{"error", r.error()}});
  (void)window->unminimize();
  if (auto r = window->focus(); !r)
    platform::log::warn(kWindowTarget, "failed to focus main window", {{"error", r.error()}});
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
    if (!app.state().find<TrayIcon>()) return;  // no tray: the window closes
    event.prevent_close();
    if (auto r = window.hide(); !r) {
      platform::log::warn(kWindowTarget, "failed to hide main window into tray",
                          {{"error", r.error()}});
    }
  } else if (window.label() == kWidgetLabel) {
    event.prevent_close();
    hide_widget(app);
    // Switching the widget preference off belongs to the preference write-back, which sends it
    // to the service; the follower then keeps the widget hidden.
  }
}

void on_second_instance(shell::App& app, const shell::plugins::Launch& launch) {
  // A link of our scheme among the arguments reaches the page through the plug-in's event.
  if (auto* links = app.plugin<shell::plugins::DeepLinkPlugin>()) links->handle_launch(launch.args);
  surface_main(app);
}

}  // namespace host_app

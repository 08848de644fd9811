#pragma once
// The main window and the widget window: fitting to the monitor, bringing forward, hiding,
// close requests, and a second launch of the program.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "shell/app.hpp"
#include "shell/plugins/single_instance.hpp"

namespace host_app {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kWidgetLabel = "typing-speed-widget";

// Shrinks `rect` to fit `area`, then moves it inside (sizes first, then positions).
shell::Rect fit_rect_to_area(shell::Rect rect, shell::Rect area);

// Fits the main window into the work area of its monitor, keeping a maximized one maximized.
void fit_main_window(shell::App& app);

void surface_main(shell::App& app);

// The widget's page: "/widget/typing-speed?outline" when the build number is known and below
// 22000, else "/widget/typing-speed". `shadow` says whether the platform gives an undecorated
// window a shadow; without one the page draws its own outline.
std::string widget_page_path(std::optional<std::uint32_t> build_number, bool shadow);
shell::WindowConfig widget_window_config(std::optional<std::uint32_t> build_number);
// Shows the widget window, creating it (shown and focused) the first time.
std::expected<void, std::string> show_widget(shell::App& app);
std::expected<void, std::string> build_widget_window(shell::App& app);
void hide_widget(shell::App& app);
void on_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);
void on_second_instance(shell::App& app, const shell::plugins::Launch& launch);

}  // namespace host_app

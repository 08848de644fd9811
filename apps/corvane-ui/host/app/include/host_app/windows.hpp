#pragma once
// The main window and the widget window: fitting to the monitor, bringing forward, hiding,
// close requests, and a second launch of the program.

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
void hide_widget(shell::App& app);
void on_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);
void on_second_instance(shell::App& app, const shell::plugins::Launch& launch);

}  // namespace host_app

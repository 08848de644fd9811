#pragma once
// The program's one tray icon: its menu (three entries, or ten while a Tallowmere is known),
// the handlers of its items and clicks, and its picture.

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/plugins/tray.hpp"

namespace shell {
class App;
}

namespace tray {

inline constexpr std::string_view kLogTarget = "corvane_ui_lib::tray::runtime";
inline constexpr std::string_view kTrayId = "corvane-tray";
inline constexpr std::string_view kTooltip = "Quillmoor Corvane";
inline constexpr std::string_view kActionEvent = "tray://action";

enum class TrayMenuItem {
  OpenWindow,
  TypingSpeedWidget,
  StartTimer,
  PauseTimer,
  ResetTimer,
  ResetWordometer,
  ToggleFocusProfile,
  Quit,
  Separator,
};

// The entries in menu order.
std::span<const TrayMenuItem> tray_menu_items(bool with_device_items);
std::string_view item_id(TrayMenuItem item);    // empty for a separator
std::string_view item_text(TrayMenuItem item);  // empty for a separator

std::expected<std::vector<shell::plugins::TrayMenuEntry>, std::string> build_tray_menu(
    bool with_device_items);

// The icon's picture: 44 by 44 pixels, drawn here rather than shipped as a file.
shell::plugins::TrayImage draw_tray_icon();

// What the handlers reach.
struct TrayHost {
  std::function<void()> surface_main;
  std::function<std::expected<void, std::string>(std::string_view event,
                                                const nlohmann::ordered_json& payload)>
      emit;
  std::function<void(int code)> exit;
  // `widget` of the latest preferences document; none while no document has arrived.
  std::function<std::optional<bool>()> latest_widget;
  // Starts the task that sets the widget preference to the opposite of `current`; returns at once.
  std::function<void(bool current)> toggle_widget;
};

void on_tray_menu_event(TrayHost& host, std::string_view id);
void on_tray_icon_click(TrayHost& host, const shell::plugins::TrayIconEvent& event);

// Creates the icon on the shell's tray plug-in; the error of the first step that failed.
std::expected<shell::plugins::TrayIcon*, std::string> build_tray_icon(shell::App& app,
                                                                      TrayHost host);
// The icon with id "corvane-tray", or none.
shell::plugins::TrayIcon* app_tray_icon(shell::App& app);
// Replaces the menu (on the main thread); without an icon it does nothing.
std::expected<void, std::string> set_tray_device_items(shell::App& app, bool with_device_items);
// The text beside the icon, or none to clear it; without an icon it does nothing and succeeds.
std::expected<void, std::string> set_menu_bar_reading(shell::App& app,
                                                      std::optional<std::string> text);

}  // namespace tray

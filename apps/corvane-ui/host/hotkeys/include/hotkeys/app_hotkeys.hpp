#pragma once
// The shortcuts on the running application: a registrar over the shell's global-shortcut
// plug-in, passes run on the main thread, events sent to every window.

#include <functional>

#include "hotkeys/hotkeys.hpp"
#include "shell/app.hpp"

namespace hotkeys {

inline constexpr std::string_view kNoPluginText = "the global-shortcut plug-in is not registered";

// Shows, un-minimises and focuses the main window.
void surface_main_window(shell::App& app);

// Presses bring the main window forward or go to every window as "hotkeys://action".
PressHost app_press_host(shell::App& app);

// `store` and `tallowmere_known` come from the managed state; `press` handles the presses of
// every shortcut the passes register.
HotkeyHost app_hotkey_host(shell::App& app, HotkeyStatusStore* store,
                           std::function<bool()> tallowmere_known, PressHost press);

// Places the shortcut host in the application's managed state (where the commands find it)
// and runs the first pass; `surface_main` brings the main window forward. Answers the host.
HotkeyHost* install_hotkeys(shell::App& app, HotkeyStatusStore* store,
                            std::function<bool()> tallowmere_known,
                            std::function<void()> surface_main);

}  // namespace hotkeys

#pragma once
// The preferences follower on the running application: its appliers over the widget window, the
// tray, the shortcuts and the theme, and the two write-backs the host starts itself.

#include <functional>
#include <memory>

#include "host_preferences/follower.hpp"
#include "shell/app.hpp"

namespace host_app {

// In the managed state once the follower runs.
struct PreferencesHost {
  host_preferences::FollowerLoop* loop = nullptr;
  host_preferences::Connect connect;
  std::function<void(std::function<void()>)> spawn;  // a detached task on the runtime
  std::unique_ptr<host_preferences::FollowerContext> context;
};

host_preferences::Appliers app_appliers(shell::App& app);

// Starts the follower on `loop` (which must outlive the application's windows) and places what
// the write-backs need in the managed state. The bridge and the flag must be placed already.
void install_preferences(shell::App& app, host_preferences::FollowerLoop& loop,
                         std::function<void(std::function<void()>)> spawn);

// The widget window's close request, and the tray's widget item.
void start_set_widget_off(shell::App& app);
void start_toggle_widget(shell::App& app, bool current);

}  // namespace host_app

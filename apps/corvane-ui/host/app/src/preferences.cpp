/*
 * Connects the preference follower to the running app: what a changed preference does to the
 * widget, tray, theme and hotkeys, and how the page-independent widget switches are started.
 * `install_preferences` must run after the `PreferencesBridge` is in the app state; it places the
 * `PreferencesHost` that the two start functions need.
 */
#include "host_app/preferences.hpp"

#include "host_app/state.hpp"
#include "host_app/windows.hpp"
#include "hotkeys/hotkeys.hpp"
#include "ipc_client/connect_daemon.hpp"
#include "platform/paths.hpp"
#include "shell/theme.hpp"
#include "tray/tray.hpp"

namespace host_app {
namespace {

shell::AppTheme shell_theme(platform::preferences::Theme theme) {
  switch (theme) {
    case platform::preferences::Theme::Light: return shell::AppTheme::Light;
    case platform::preferences::Theme::Dark: return shell::AppTheme::Dark;
    // `System`, like any value outside the list, ends in the return below.
    case platform::preferences::Theme::System: break;
  }
  return shell::AppTheme::System;
}

}  // namespace

host_preferences::Appliers app_appliers(shell::App& app) {
  return host_preferences::Appliers{
      .show_widget = [&app] { return show_widget(app); },
      .hide_widget = [&app] { hide_widget(app); },
      .clear_menu_bar_reading = [&app] { return tray::set_menu_bar_reading(app, std::nullopt); },
      .set_theme = [&app](platform::preferences::Theme theme) { shell::set_app_theme(app, shell_theme(theme)); },
      .rebuild_tray_menu = [&app](bool with_device_items) -> std::optional<std::expected<void, std::string>> {
        // An empty optional tells "there is no tray icon" apart from an update that was tried and
        // failed.
        if (!app.main_thread().call([&app] { return tray::app_tray_icon(app) != nullptr; })) return std::nullopt;
        return tray::set_tray_device_items(app, with_device_items);
      },
      .apply_hotkeys = [&app] {
        if (auto* hotkeys = app.state().find<hotkeys::HotkeyHost>()) hotkeys::apply_hotkeys(*hotkeys);
      },
  };
}

void install_preferences(shell::App& app, host_preferences::FollowerLoop& loop,
                         std::function<void(std::function<void()>)> spawn) {
  auto& io = loop.io();
  host_preferences::Connect connect = [&io] {
    // The connector refers to the loop's `io`, so the loop must outlive each copy of it.
    return ipc_client::connect_daemon(io, platform::process_environment(), ipc_client::ClientOptions{});
  };
  auto context = std::make_unique<host_preferences::FollowerContext>(host_preferences::FollowerContext{
      *app.state().find<PreferencesBridge>(), app.state().find<TallowmereKnown>(), app_appliers(app), connect,
      [&io](std::chrono::milliseconds wait) -> boost::asio::awaitable<void> {
        return host_preferences::sleep_on(io, wait);
      }});
  // Taken before the context is moved into the state. Moving the `unique_ptr` leaves the object
  // where it is, so the pointer stays good while `PreferencesHost` lives.
  auto* started = context.get();
  app.state().manage(PreferencesHost{&loop, std::move(connect), std::move(spawn), std::move(context)});
  // Last, so the host that owns the context is in place before the loop uses it.
  loop.start(*started);
}

void start_set_widget_off(shell::App& app) {
  auto* host = app.state().find<PreferencesHost>();
  auto* bridge = app.state().find<PreferencesBridge>();
  // Before `install_preferences` has run, the request is quietly dropped.
  if (!host || !bridge) return;
  host->spawn([host, bridge] { host_preferences::set_widget_off(*bridge, host->loop->io(), host->connect); });
}

void start_toggle_widget(shell::App& app, bool current) {
  auto* host = app.state().find<PreferencesHost>();
  auto* bridge = app.state().find<PreferencesBridge>();
  if (!host || !bridge) return;
  // `current` is copied, so the toggle works from the state seen at the time of the request.
  host->spawn([host, bridge, current] {
    host_preferences::toggle_widget(*bridge, host->loop->io(), host->connect, current);
  });
}

}  // namespace host_app

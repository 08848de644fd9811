/*
 * Connects the shortcut logic to the running application. Registrations and whole passes run on
 * the main thread, and a press travels from the plug-in's callback through `on_hotkey_pressed` to
 * either the main window or an event for the page. Installing first moves the host into the
 * managed state and then applies the bindings through that stored object, so the first pass and
 * later commands share one host.
 */
#include "hotkeys/app_hotkeys.hpp"

#include "shell/plugins/accelerator.hpp"
#include "shell/plugins/global_shortcut.hpp"

namespace hotkeys {
namespace {

class PluginRegistrar final : public HotkeyRegistrar {
 public:
  PluginRegistrar(shell::App& app, std::shared_ptr<PressHost> press) : app_(app), press_(std::move(press)) {}

  std::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                     HotkeyAction action) override {
    // Looked up on each call; without the plug-in the caller gets an error text, which a pass logs
    // before it carries on.
    auto* plugin = app_.plugin<shell::plugins::GlobalShortcutPlugin>();
    if (!plugin) return std::unexpected(std::string(kNoPluginText));
    // Within a pass this is a nested `call`, as `run_pass` has already put the pass on the main
    // thread.
    return app_.main_thread().call([&] {
      // The callback holds its own share of the press host because it outlives this registrar,
      // which is discarded when the pass ends.
      return plugin->register_shortcut(
          accelerator, [press = press_, action](shell::plugins::ShortcutState state) {
            on_hotkey_pressed(*press, action, state == shell::plugins::ShortcutState::Pressed);
          });
    });
  }

  std::expected<void, std::string> unregister_all() override {
    auto* plugin = app_.plugin<shell::plugins::GlobalShortcutPlugin>();
    if (!plugin) return std::unexpected(std::string(kNoPluginText));
    return app_.main_thread().call([&] { return plugin->unregister_all(); });
  }

 private:
  shell::App& app_;
  std::shared_ptr<PressHost> press_;
};

EmitFn emit_to_windows(shell::App& app) {
  return [&app](std::string_view event,
                const nlohmann::ordered_json& payload) -> std::expected<void, std::string> {
    app.emit(event, payload);
    return {};
  };
}

}  // namespace

void surface_main_window(shell::App& app) {
  auto* main = app.window("main");
  if (!main) return;
  // Each step is tried even when an earlier one failed: a window that would not show may
  // still come forward.
  (void)main->show();
  (void)main->unminimize();
  (void)main->focus();
}

PressHost app_press_host(shell::App& app) {
  return PressHost{[&app] { surface_main_window(app); }, emit_to_windows(app)};
}

HotkeyHost app_hotkey_host(shell::App& app, HotkeyStatusStore* store,
                           std::function<bool()> tallowmere_known, PressHost press) {
  // One press host serves the registrars of successive passes.
  auto shared_press = std::make_shared<PressHost>(std::move(press));
  HotkeyHost host;
  host.store = store;
  host.make_registrar = [&app, shared_press] {
    return std::make_unique<PluginRegistrar>(app, shared_press);
  };
  host.tallowmere_known = std::move(tallowmere_known);
  host.check_accelerator = [](std::string_view text) -> std::optional<std::string> {
    auto parsed = shell::plugins::parse_accelerator(text);
    if (parsed) return std::nullopt;
    return parsed.error();
  };
  host.run_pass = [&app](const std::function<void()>& pass) { app.main_thread().call(pass); };
  host.emit = emit_to_windows(app);
  return host;
}

HotkeyHost* install_hotkeys(shell::App& app, HotkeyStatusStore* store,
                            std::function<bool()> tallowmere_known,
                            std::function<void()> surface_main) {
  PressHost press = app_press_host(app);
  // An empty function keeps the default from `app_press_host`, which raises the window labelled
  // "main".
  if (surface_main) press.surface_main = std::move(surface_main);
  app.state().manage(app_hotkey_host(app, store, std::move(tallowmere_known), std::move(press)));
  // Looked up again because the host was moved into the state; the pass and the returned pointer
  // must use that stored object.
  auto* host = app.state().find<HotkeyHost>();
  apply_hotkeys(*host);
  return host;
}

}  // namespace hotkeys

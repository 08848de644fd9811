#pragma once
// Plug-ins extend the shell with operations the page may call ("plugin:NAME|OP") and with hooks
// into the application's life.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/capability.hpp"
#include "shell/command.hpp"

namespace shell {

class App;
class Window;
struct WindowEvent;

struct PluginCall {
  std::string operation;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  CapabilityScopes scopes;  // what the admitting capability entries allow
  Responder responder;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Once, when the application is built and before any window exists. An error ends the
  // build; a plug-in may also end the application here (App::exit) before windows open.
  virtual std::expected<void, std::string> initialize(App&) { return {}; }
  virtual void window_created(Window&) {}
  // Before the program's own window-event handler sees the event.
  virtual void window_event(Window&, const WindowEvent&) {}
  // The application is about to end; windows still exist.
  virtual void exiting(App&) {}
  // An admitted call of one of this plug-in's operations.
  virtual void invoke(App& app, PluginCall call);
};

// Holds a plug-in's place in the registration order until the plug-in itself is built.
class UnavailablePlugin final : public Plugin {
 public:
  explicit UnavailablePlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void invoke(App& app, PluginCall call) override;

 private:
  std::string name_;
};

std::string plugin_not_available(std::string_view plugin);

}  // namespace shell

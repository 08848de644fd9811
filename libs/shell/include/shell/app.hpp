#pragma once
// The application: one GTK main loop, the windows of the embedded user interface, the page
// bridge, the capability check, the plug-ins and the managed state.

#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/assets.hpp"
#include "shell/bridge.hpp"
#include "shell/capability.hpp"
#include "shell/command.hpp"
#include "shell/main_thread.hpp"
#include "shell/managed_state.hpp"
#include "shell/plugin.hpp"
#include "shell/window.hpp"

namespace shell {

using SetupHook = std::function<std::expected<void, std::string>(App&)>;
using WindowEventHandler = std::function<void(App&, Window&, WindowEvent&)>;

// What the shell's own app module tells a page about the program.
struct AppIdentity {
  std::string name;
  std::string version;
  std::string identifier;
};

struct AppConfig {
  BridgeOrigin origin{"corvane", "localhost"};
  AppIdentity identity;
  std::shared_ptr<const AssetProvider> assets;
  std::string csp;
  std::shared_ptr<const CapabilityCheck> capabilities;
  std::vector<WindowConfig> windows;  // opened when the application is built
  std::vector<std::string> known_labels{"main", "typing-speed-widget"};
  std::string data_dir;               // web storage of the pages; empty keeps it in memory
  std::string exit_with_window = "main";  // the application ends once this window is closed
  std::vector<std::string> extra_page_scripts;  // run at document end after the bridge (probes)
};

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const MainThread& main_thread() const { return main_thread_; }
  ManagedState& state() { return state_; }
  const AppConfig& config() const { return config_; }

  // A window by label, or null. The pointer is valid until that window is destroyed; use it
  // on the main thread or through the window's own (posting) operations.
  Window* window(std::string_view label);
  std::vector<std::string> window_labels();
  // Opens another window of the embedded interface (main thread; posted otherwise).
  std::expected<Window*, std::string> create_window(const WindowConfig& config);

  Plugin* plugin(std::string_view name);
  template <class P>
  P* plugin() {
    for (auto& p : plugins_)
      if (auto* typed = dynamic_cast<P*>(p.get())) return typed;
    return nullptr;
  }

  // Sends an event to the listeners of every window showing the program's own page. Any thread.
  void emit(std::string_view event, const nlohmann::ordered_json& payload);

  // Ends the event loop with `code` (any thread). Before the loop runs, `run` answers at once.
  void exit(int code);
  bool exit_requested() const { return exit_requested_; }

  // Runs the event loop on the calling (main) thread; answers the exit code.
  int run();

  struct Internals;

 private:
  friend class Builder;
  explicit App(AppConfig config);

  AppConfig config_;
  MainThread main_thread_;
  ManagedState state_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  WindowEventHandler window_event_handler_;
  CommandHandler command_handler_;
  std::unique_ptr<Internals> internals_;
  std::mutex windows_mutex_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::atomic<bool> exit_requested_{false};
  std::atomic<int> exit_code_{0};
  bool loop_running_ = false;
  bool exiting_ = false;
};

class Builder {
 public:
  explicit Builder(AppConfig config);
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& invoke_handler(CommandHandler handler);
  // Initialises the toolkit, the plug-ins, then opens the configured windows and runs the
  // setup hook. An error text says what failed.
  std::expected<std::unique_ptr<App>, std::string> build();

 private:
  AppConfig config_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  WindowEventHandler window_event_handler_;
  CommandHandler command_handler_;
};

}  // namespace shell

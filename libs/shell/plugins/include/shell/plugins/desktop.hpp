#pragma once
// Small plug-ins over desktop services: opening URLs and folders, notifications, the clipboard,
// relaunching the program, and the links of the program's own URL scheme.

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.hpp"

namespace shell::plugins {

// Starts a program with an argument vector (never through a shell) and does not wait for it.
using Spawner = std::function<std::expected<void, std::string>(const std::vector<std::string>& argv)>;
Spawner system_spawner();

// Whether the admitting capability scopes let the page act on `url`; the error is the refusal.
using UrlScopeCheck =
    std::function<std::expected<void, std::string>(const CapabilityScopes& scopes, std::string_view url)>;

// Whether the admitting capability scopes let the page open `url`: the URL to hand to the
// opener (the check may narrow it), or the refusal.
using OpenerCheck =
    std::function<std::expected<std::string, std::string>(const CapabilityScopes& scopes, std::string_view url)>;

// "open_url" {url} hands the URL the check answers to the desktop's opener (xdg-open);
// "reveal_item_in_dir" {path} opens the folder that holds an existing file.
class OpenerPlugin final : public Plugin {
 public:
  OpenerPlugin(OpenerCheck check, Spawner spawn = system_spawner());
  std::string_view name() const override { return "opener"; }
  void invoke(App& app, PluginCall call) override;

 private:
  OpenerCheck check_;
  Spawner spawn_;
};

struct Notice {
  std::string title;
  std::string body;
  bool operator==(const Notice&) const = default;
};
using NoticeSender = std::function<std::expected<void, std::string>(const Notice&)>;
// Through the desktop's notification service (libnotify), under the program's name.
NoticeSender desktop_notices(std::string app_name);

// The desktop shows notifications without asking, so permission is always "granted".
// "notify"/"show" {options: {title, body}}; "is_permission_granted"; "request_permission";
// "permission_state".
class NotificationPlugin final : public Plugin {
 public:
  explicit NotificationPlugin(NoticeSender send);
  std::string_view name() const override { return "notification"; }
  void invoke(App& app, PluginCall call) override;

 private:
  NoticeSender send_;
};

// "write_text" {text}: the desktop clipboard (main thread).
class ClipboardPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "clipboard-manager"; }
  void invoke(App& app, PluginCall call) override;
};

// Replaces the process image with `argv` once the process exits.
using Relauncher = std::function<void(std::vector<std::string> argv)>;
void relaunch_at_exit(std::vector<std::string> argv);
// The program file named by the target of /proc/self/exe: the kernel marks a file replaced
// since start with " (deleted)", and the relaunch wants whatever now lies at that path.
std::string program_on_disk(std::string_view exe_link);
// Once the process exits (its windows, single-instance lock and socket gone), starts `program`
// with `argv` detached, in a session of its own, and lets the process end with its own code.
// An update uses it to start the version `current` now names.
void start_detached_at_exit(std::string program, std::vector<std::string> argv);

// "restart": ends the application and starts the same program with the same arguments once
// this process has let go of everything (the single-instance lock among them).
class ProcessPlugin final : public Plugin {
 public:
  explicit ProcessPlugin(std::vector<std::string> argv, Relauncher relaunch = relaunch_at_exit);
  std::string_view name() const override { return "process"; }
  void invoke(App& app, PluginCall call) override;

 private:
  std::vector<std::string> argv_;
  Relauncher relaunch_;
};

// The arguments that are links of one of `schemes` (compared without letter case), in order.
std::vector<std::string> scheme_links(const std::vector<std::string>& args,
                                      const std::vector<std::string>& schemes);

// Makes this program the desktop's handler of `scheme`: a desktop entry in
// <data>/applications and the default in <config>/mimeapps.list. `exec` is the program path;
// `wm_class`, when given, is the windows' WM_CLASS, so the desktop ties them to the entry.
std::expected<void, std::string> register_url_scheme(std::string_view scheme,
                                                     const std::filesystem::path& exec,
                                                     const std::filesystem::path& data_home,
                                                     const std::filesystem::path& config_home,
                                                     std::string_view wm_class = {});

// "get_current": the links the program was started with, or null.
class DeepLinkPlugin final : public Plugin {
 public:
  using Listener = std::function<void(const std::vector<std::string>& urls)>;
  DeepLinkPlugin(std::vector<std::string> schemes, std::vector<std::string> first_launch_args);
  std::string_view name() const override { return "deep-link"; }
  void invoke(App& app, PluginCall call) override;

  const std::vector<std::string>& schemes() const { return schemes_; }
  // Receives the links of every later launch (the "deep-link://new-url" event's list).
  void on_new_urls(Listener listener);
  // A second launch's arguments: reports its links, if any, to the listener.
  void handle_launch(const std::vector<std::string>& args);

 private:
  std::vector<std::string> schemes_;
  std::vector<std::string> current_;
  std::mutex mutex_;
  Listener listener_;
};

}  // namespace shell::plugins

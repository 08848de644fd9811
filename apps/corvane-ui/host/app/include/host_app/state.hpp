#pragma once
// The application's shared objects, kept once each in the shell's managed state.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "host_crash/client.hpp"
#include "host_logging/ui_log.hpp"
#include "host_preferences/follower.hpp"
#include "hotkeys/hotkeys.hpp"
#include "host_updates/check.hpp"
#include "platform/install_id.hpp"
#include "platform/paths.hpp"
#include "platform/ui_error_report.hpp"

namespace host_app {

// Read-only once placed. Dropping it (at process end) closes the crash-report client.
struct AppState {
  platform::UserPaths paths;
  platform::InstallId install_id;
  std::shared_ptr<host_crash::Client> crash_reports;  // the crash-report client guard, or none
};

// How many of the page's error reports this run has forwarded.
struct UiErrorReports {
  platform::crash::UiErrorReportLimit limit;
};

// The update the last check found, for the install command.
using PendingUpdate = host_updates::PendingUpdate;

// The entries of the last shortcut registration pass.
using HotkeyStatusStore = hotkeys::HotkeyStatusStore;

// The follower's flag of a known Tallowmere and its bridge (connection, latest document).
using TallowmereKnown = host_preferences::TallowmereKnown;
using PreferencesBridge = host_preferences::PreferencesBridge;

// The in-memory UI log the logging pipeline fills and the log commands read.
struct UiLog {
  std::shared_ptr<host_logging::UiLogRing> ring;
};

// Present only while the tray icon exists (the close of the main window then hides it).
struct TrayIcon {
  std::string id = "corvane-tray";
  // False while the desktop's tray is gone (its watcher left the bus) until it comes back.
  std::atomic<bool> shown{true};
};

// The asynchronous task runtime: task commands and background tasks run on its workers.
// Tasks block (service restarts wait many seconds), so a task never waits for another to
// finish: the runtime adds a worker whenever every worker is taken.
class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned workers = 2);
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  void spawn(std::function<void()> task);
  // Ends the workers once their current tasks return. Tasks that never started are dropped
  // before this returns (while what they answer to still exists); later ones at once.
  void shutdown();

 private:
  void finished();
  void run_worker();  // a worker thread: its own stack for the crash handlers, then tasks

  std::optional<boost::asio::io_context> io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_;
  std::mutex mutex_;
  std::vector<std::jthread> workers_;
  std::size_t outstanding_ = 0;  // spawned and not yet finished or dropped
  bool stopped_ = false;
};

}  // namespace host_app

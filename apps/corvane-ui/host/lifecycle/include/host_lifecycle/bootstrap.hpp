#pragma once
// The start-up bootstrap: once per process, make sure the service beside this program is
// registered for log-on and runs, leaving it alone when all is in order. Every outcome is a
// log line; nothing is retried.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "host_lifecycle/services.hpp"

namespace host_lifecycle {

inline constexpr std::string_view kLogTarget = "corvane_ui_lib";

// The whole body of the bootstrap thread. With `services.stop` set it ends at its next step,
// never between writing a lifecycle record and letting go of the lifecycle lock.
void ensure_daemon(const Services& services = {});

// How long the program's exit waits for the bootstrap to end.
inline constexpr std::chrono::milliseconds kBootstrapExitWait{10000};

// A body on a thread of its own that the program's exit ends: it is told to stop and waited for,
// at most a bound, so the program never exits while it holds the lifecycle lock or writes a
// lifecycle record.
class BootstrapThread {
 public:
  using Body = std::function<void(const std::atomic<bool>& stop)>;
  // Throws std::system_error when no thread can be made.
  explicit BootstrapThread(Body body);
  ~BootstrapThread();
  BootstrapThread(const BootstrapThread&) = delete;
  BootstrapThread& operator=(const BootstrapThread&) = delete;

  // Tells the body to stop and waits for it; true when it ended within `bound`. A body still
  // running after the bound is let go (and logged).
  bool finish(std::chrono::milliseconds bound);

 private:
  struct State {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace host_lifecycle

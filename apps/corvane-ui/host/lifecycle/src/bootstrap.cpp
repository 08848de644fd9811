/*
 * Decides whether the service's log-on registration is in order and, if not, registers it again
 * and waits until the service runs. The lifecycle lock is held from the first look to the last log
 * line, so the state that was judged is not changed by another step that takes the lock. Between
 * steps the stop flag is read, which lets an exiting program end the work early. The thread
 * wrapper supplies such a flag to its body and shares it, with a done mark, between the body and
 * the waiting side.
 */
#include "host_lifecycle/bootstrap.hpp"

#include "host_lifecycle/handshake.hpp"
#include "host_lifecycle/health.hpp"
#include "platform/log.hpp"
#include "platform/utf8.hpp"

namespace host_lifecycle {
namespace {

namespace autostart = platform::autostart;
namespace log = platform::log;

// Stop covers both a registration in good order and one whose state could not be read.
enum class Next { Register, Stop };

std::string path_text(const std::filesystem::path& path) { return platform::utf8::to_valid_lossy(path.native()); }

// Whether the registration needs repairing, with the log line that says why.
Next decide(const autostart::AutostartOptions& options, const Services& services) {
  // Needs options that name an executable; ensure_daemon returns before this when none was found.
  const std::string daemon = path_text(*options.daemon_executable);
  auto marker = autostart::autostart_marker_exists(services.env);
  if (!marker) {
    log::emit(log::Level::Error, kLogTarget, "could not check daemon autostart state",
              {log::Field{"error", marker.error().text()}});
    // Without knowing whether a registration exists, nothing is touched. A failed process probe
    // further down is treated the other way and leads to a repair.
    return Next::Stop;
  }
  if (!*marker) return Next::Register;
  auto running = autostart::probe_daemon_process(options, services.ops, services.env);
  if (!running) {
    log::warn(kLogTarget, "could not check whether the daemon is running; repairing",
              {log::Field{"error", running.error().text()}});
    return Next::Register;
  }
  if (!*running) {
    log::warn(kLogTarget, "daemon autostart unit file exists but the daemon is not running; repairing");
    return Next::Register;
  }
  // Reached only with a registration present and the service running, so a mismatch here means
  // that a working service is registered from another path.
  if (autostart::autostart_marker_matches(*options.daemon_executable, services.env, services.fs)) {
    log::info(kLogTarget, "daemon autostart installed + daemon running; service manager owns it");
    return Next::Stop;
  }
  log::warn(kLogTarget, "daemon autostart points at a different path; re-pointing to this app's daemon",
            {log::Field{"daemon", daemon}});
  return Next::Register;
}

}  // namespace

void ensure_daemon(const Services& services) {
  std::lock_guard hold(lifecycle_lock());
  auto located = autostart::find_daemon_executable(services.ops);
  if (!located) {
    log::warn(kLogTarget,
              "quillmoor-corvaned sidecar not found next to the UI executable; start it manually "
              "(node --import tsx tools/service-sim/src/main.ts) or rebuild so the sidecar is bundled "
              "(RUNTIME_OUTPUT_DIRECTORY of quillmoor-corvaned)");
    return;
  }
  const autostart::AutostartOptions options{located};
  if (decide(options, services) == Next::Stop) return;

  const std::string daemon = path_text(*located);
  if (services.stopping()) return;
  // Re-registering stops a running service by force; it is asked first, and a service in the
  // middle of a device update keeps running.
  const auto targets = autostart::stop_targets(*located, services.system());
  // A probe that fails counts as nothing running, and the request to get ready is then skipped.
  if (autostart::probe_any(targets, services.ops, services.env).value_or(false)) {
    if (auto ready = prepare_for_lifecycle(LifecycleOperation::Repair, services); !ready) {
      log::emit(log::Level::Error, kLogTarget, "daemon autostart left as it is: the running daemon cannot stop now",
                {log::Field{"error", ready.error()}});
      return;
    }
  }
  // Asked again because the handshake can take seconds. Once registration begins, the flag is not
  // looked at here until the readiness wait has returned.
  if (services.stopping()) return;
  if (auto registered = autostart::daemon_autostart(options, services.system()); !registered) {
    log::emit(log::Level::Error, kLogTarget, "failed to install/start daemon autostart; UI will keep retrying",
              {log::Field{"error", registered.error().text()}});
    return;
  }
  if (auto ready = verify_daemon_ready(options, services); !ready) {
    // The readiness wait also fails when the program is exiting; telling the two apart keeps a
    // normal exit from being logged as an error.
    if (services.stopping()) {
      log::info(kLogTarget, "service bootstrap ended before the daemon was verified: the program is exiting",
                {log::Field{"daemon", daemon}});
      return;
    }
    log::emit(log::Level::Error, kLogTarget, "daemon registration completed but health verification failed",
              {log::Field{"daemon", daemon}, log::Field{"detail", ready.error()}});
    return;
  }
  log::info(kLogTarget, "installed + verified daemon autostart", {log::Field{"daemon", daemon}});
}

BootstrapThread::BootstrapThread(Body body) : state_(std::make_shared<State>()) {
  // The thread holds its own reference to the state, so flag, mutex and condition stay valid after
  // finish() has let the body go and this object is destroyed. The body must not let an exception
  // out, as that would end the process.
  thread_ = std::thread([state = state_, body = std::move(body)] {
    body(state->stop);
    {
      // Set under the mutex so that the waiting side cannot check it, find it false and then miss
      // the notification.
      std::lock_guard hold(state->mutex);
      state->done = true;
    }
    state->ended.notify_all();
  });
}

BootstrapThread::~BootstrapThread() { finish(kBootstrapExitWait); }

bool BootstrapThread::finish(std::chrono::milliseconds bound) {
  // A repeated call, such as the destructor's after an explicit finish(), has no thread left to
  // wait for.
  if (!thread_.joinable()) return true;
  state_->stop = true;
  std::unique_lock wait(state_->mutex);
  // The predicate also covers a body that ended before this wait began, whose notification is long
  // past.
  const bool ended = state_->ended.wait_for(wait, bound, [this] { return state_->done; });
  wait.unlock();
  if (ended) {
    // Short, because the body has returned and only the notification may remain.
    thread_.join();
  } else {
    log::warn(kLogTarget, "the service bootstrap did not end in time; exiting without it",
              {log::Field{"waited_ms", std::to_string(bound.count())}});
    // Needed because destroying a std::thread that is still joinable terminates the process.
    thread_.detach();
  }
  return ended;
}

}  // namespace host_lifecycle

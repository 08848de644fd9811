/*
 * Carries out the restart and repair commands and answers with JSON or an error text. Both go the
 * same way: refuse during a firmware update, ask the service to get ready, then do the work under
 * the lifecycle lock and wait until the service runs. The handshake comes before the lock, which
 * is taken only inside the step functions. Exceptions from a step are turned into error texts, so
 * the caller gets an ordinary result.
 */
#include "host_lifecycle/commands.hpp"

#include <exception>

#include "host_lifecycle/handshake.hpp"
#include "host_lifecycle/health.hpp"
#include "platform/startup_failure.hpp"

namespace host_lifecycle {
namespace {

namespace autostart = platform::autostart;

constexpr const char* kRestartRefused =
    "A firmware update is in progress. Wait for it to finish before restarting Corvane's background service.";
constexpr const char* kRepairRefused =
    "A firmware update is in progress. Corvane will repair its background service after the update finishes.";
constexpr const char* kRestartMissing = "Corvane's bundled background service is missing; reinstall Corvane.";
constexpr const char* kRepairMissing =
    "Couldn't find Corvane's background service (quillmoor-corvaned) next to the app — security software may have "
    "quarantined it. Restore it from your antivirus quarantine (or add an exclusion for Quillmoor Corvane), then "
    "reinstall Corvane.";

std::expected<void, std::string> restart_step(const Services& services) {
  std::lock_guard hold(lifecycle_lock());
  auto restarted = autostart::restart_daemon(services.system());
  if (!restarted) return std::unexpected(restarted.error().text());
  // Looked up only after the restart, so a service restarted from a registered copy elsewhere
  // still answers with the missing text when none lies beside the program.
  if (!autostart::find_daemon_executable(services.ops)) return std::unexpected(std::string(kRestartMissing));
  // The readiness wait looks for the copy that was started, which may be the registered one.
  return verify_daemon_ready({*restarted}, services);
}

// Failures in here are outcomes with ok false, not errors, so they reach the caller as a JSON
// answer. Only a missing executable suggests the "reinstall" action at this level; a failed
// readiness wait leaves the wording and action to start_error_message.
RepairOutcome repair_step(const Services& services) {
  std::lock_guard hold(lifecycle_lock());
  auto located = autostart::find_daemon_executable(services.ops);
  if (!located) return {false, kRepairMissing, "reinstall"};
  const autostart::AutostartOptions options{located};
  if (auto registered = autostart::daemon_autostart(options, services.system()); !registered)
    return {false, "Couldn't start the background service: " + registered.error().text(), std::nullopt};
  if (auto ready = verify_daemon_ready(options, services); !ready)
    return start_error_message(options, ready.error(), services);
  return {true, "Corvane's background service is running.", std::nullopt};
}

// Rethrowing is the way to get at the exception's type again. The pointer must not be null, which
// holds for callers inside a catch block.
std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

std::expected<nlohmann::ordered_json, std::string> restart_daemon(bool firmware_update_in_flight, const Services& services) {
  // Comes first, so during an update the service is not even asked.
  if (firmware_update_in_flight) return std::unexpected(std::string(kRestartRefused));
  if (auto ready = prepare_for_lifecycle(LifecycleOperation::Restart, services); !ready)
    return std::unexpected(ready.error());
  // Starts out as a success and is replaced by the step's result; a throw leaves through the catch
  // and never reaches the check below.
  std::expected<void, std::string> stepped;
  try {
    stepped = restart_step(services);
  } catch (...) {
    return std::unexpected("restart task failed: " + failure_text(std::current_exception()));
  }
  if (!stepped) return std::unexpected(stepped.error());
  // Becomes JSON null inside a successful result.
  return nullptr;
}

// An error means that the repair was refused beforehand or threw. A repair that ran and failed is
// a successful result whose "ok" is false, so callers have to look at both.
std::expected<nlohmann::ordered_json, std::string> repair_daemon(bool firmware_update_in_flight, const Services& services) {
  if (firmware_update_in_flight) return std::unexpected(std::string(kRepairRefused));
  if (auto ready = prepare_for_lifecycle(LifecycleOperation::Repair, services); !ready)
    return std::unexpected(ready.error());
  try {
    return to_json(repair_step(services));
  } catch (...) {
    return std::unexpected("repair task failed: " + failure_text(std::current_exception()));
  }
}

// Null stands for no record to show, which is not treated as an error.
nlohmann::ordered_json daemon_startup_failure(const Services& services) {
  auto failure = platform::read_startup_failure(services.env, services.fs);
  if (!failure) return nullptr;
  return platform::to_json(*failure);
}

nlohmann::ordered_json open_login_items_settings() { return nullptr; }

}  // namespace host_lifecycle

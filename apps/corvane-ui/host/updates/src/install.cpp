/*
 * Runs an app update or its rollback from download to relaunch, with every outside effect reached
 * through the InstallServices callbacks. An update is taken from the shared PendingUpdate,
 * downloaded, noted in a recovery record, and then installed while the lifecycle lock is held and
 * the background service is stopped. The recovery record ties the two flows together: an install
 * writes it before touching the service, and a rollback reads it to learn which version to fetch.
 * Failures come back as text, and the failure paths decide whether the record, the service and the
 * pending update are restored.
 */
#include "host_updates/install.hpp"

#include <exception>
#include <limits>
#include <mutex>

#include "host_updates/recovery.hpp"

namespace host_updates {
namespace {

constexpr const char* kFirmwareInFlight =
    "A firmware update is in progress. Wait for it to finish before updating Corvane.";
constexpr const char* kNoPending = "no pending update to install";
constexpr const char* kDownloadFailed = "couldn't download the Corvane update: ";
constexpr const char* kInstallerTaskFailed = "couldn't run the Corvane installer: ";
constexpr const char* kStopFailed =
    "Corvane did not install the update because its background service could not be stopped safely: ";
constexpr const char* kNoRollback = "no app update to roll back";
constexpr const char* kRollbackMismatch = "rollback state does not match this Corvane version";
constexpr const char* kRollbackAttempted =
    "automatic rollback was already attempted; reinstall Corvane from the signed download";
constexpr const char* kRollbackCheckFailed = "couldn't check the signed rollback manifest: ";
constexpr const char* kRollbackUnavailable = "the signed rollback release is unavailable";
constexpr const char* kRollbackDownloadFailed = "couldn't download the signed rollback release: ";
constexpr const char* kRollbackStopFailed = "couldn't safely stop the background service for rollback: ";
constexpr const char* kRollbackTaskFailed = "rollback installer task failed: ";
constexpr const char* kRollbackInstallFailed = "couldn't install the signed rollback release: ";

// Rethrowing is the way to reach the message inside an exception_ptr. Exceptions not derived from
// std::exception carry no text, so they get a fixed one.
std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// Takes the mutex itself, so the caller must not already hold it. install_app_update releases it
// before the download for this reason, which also keeps other users of the pending update from
// waiting on the network.
void put_back(PendingUpdate& pending, FoundUpdate update) {
  std::lock_guard lock(pending.mutex);
  pending.update = std::move(update);
}

// Downloading 0/none, then one event per chunk with the running count, saturating.
Download download_with_progress(const FoundUpdate& update, const InstallServices& services) {
  services.emit({UpdatePhase::Downloading, 0, std::nullopt});
  std::uint64_t received = 0;
  return services.download(update, [&](std::size_t length, std::optional<std::uint64_t> total) {
    // Comparing with the room left avoids unsigned wrap-around in the sum. With 100 bytes received
    // and a chunk of 50 the count becomes 150; a chunk larger than the room pins it at the
    // maximum.
    const auto room = std::numeric_limits<std::uint64_t>::max() - received;
    received = length > room ? std::numeric_limits<std::uint64_t>::max() : received + length;
    services.emit({UpdatePhase::Downloading, received, total});
  });
}

// With the lifecycle lock held: the service back, the failure recorded, and no record left for
// the next start to confirm or roll back, since the old version still runs.
void undo_failed_install(const InstallServices& services, const std::string& why) {
  if (auto restarted = services.restart_daemon(); !restarted)
    services.warn("failed to restart daemon after a failed update install", restarted.error());
  services.record("install-failed", why);
  remove_recovery_record(*services.env);
}

// Sends the size as both the done and the total count, so a 5000-byte release shows as 5000 of
// 5000 in the phases after the download.
void emit_whole(const InstallServices& services, UpdatePhase phase, std::size_t size) {
  services.emit({phase, size, size});
}

}  // namespace

std::string_view phase_text(UpdatePhase phase) {
  switch (phase) {
    case UpdatePhase::Downloading: return "downloading";
    case UpdatePhase::Verifying: return "verifying";
    case UpdatePhase::Preparing: return "preparing";
    case UpdatePhase::Installing: return "installing";
  }
  // Reached only for a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new phase is not handled.
  return "downloading";
}

nlohmann::ordered_json to_json(const UpdateProgress& progress) {
  nlohmann::ordered_json out;
  out["phase"] = phase_text(progress.phase);
  out["downloadedBytes"] = progress.downloaded_bytes;
  // An unknown total is written as an explicit JSON null, so the key is present in either case.
  out["totalBytes"] = progress.total_bytes ? nlohmann::ordered_json(*progress.total_bytes) : nullptr;
  return out;
}

// The result says whether the install worked, and hand_back says whether the caller should return
// the update to the pending slot. It is true only when the service could not be stopped, because
// then the installer never ran and the same update can be tried again.
InstallStepResult install_update_step(const FoundUpdate& update, std::span<const std::uint8_t> bytes,
                                      const InstallServices& services) {
  // Held until return, so stopping the service, installing and relaunching form one unit against
  // other holders of the lifecycle lock.
  std::lock_guard hold(host_lifecycle::lifecycle_lock());
  if (auto halted = services.stop_daemon(); !halted) {
    // Nothing was installed, so the record written by install_app_update must go, or it would
    // describe an update that never happened.
    remove_recovery_record(*services.env);
    return {std::unexpected(kStopFailed + halted.error()), true};
  }
  emit_whole(services, UpdatePhase::Installing, bytes.size());
  auto program = services.run_installer(update, bytes);
  if (!program) {
    undo_failed_install(services, program.error());
    return {std::unexpected(program.error()), false};
  }
  // Recorded before the relaunch, so the entry does not depend on that call returning. The
  // recovery record stays on disk for the new version to confirm or roll back.
  services.record("installed-awaiting-relaunch", std::nullopt);
  services.relaunch(*program);
  return {{}, false};
}

// Unlike install_update_step, this leaves the service and the recovery record alone on failure.
// The caller restarts the service through rollback_restart_step once the lock taken here has been
// released.
StepResult rollback_install_step(const FoundUpdate& update, std::span<const std::uint8_t> bytes,
                                 const InstallServices& services) {
  std::lock_guard hold(host_lifecycle::lifecycle_lock());
  if (auto halted = services.stop_daemon(); !halted) return std::unexpected(kRollbackStopFailed + halted.error());
  auto program = services.run_installer(update, bytes);
  if (!program) return std::unexpected(program.error());
  services.relaunch(*program);
  return {};
}

void rollback_restart_step(const InstallServices& services) {
  std::lock_guard hold(host_lifecycle::lifecycle_lock());
  if (auto restarted = services.restart_daemon(); !restarted)
    services.warn("failed to restart daemon after rollback installer failure", restarted.error());
}

std::expected<nlohmann::ordered_json, std::string> install_app_update(bool firmware_update_in_flight,
                                                                      PendingUpdate& pending,
                                                                      const InstallServices& services) {
  if (firmware_update_in_flight) return std::unexpected(std::string(kFirmwareInFlight));
  std::optional<FoundUpdate> taken;
  {
    std::lock_guard lock(pending.mutex);
    // Swapping under the mutex empties the slot in the same step, so a second call made during the
    // download finds nothing and ends with kNoPending instead of installing twice.
    taken.swap(pending.update);
  }
  if (!taken) return std::unexpected(std::string(kNoPending));
  FoundUpdate update = std::move(*taken);

  auto bytes = download_with_progress(update, services);
  if (!bytes) {
    put_back(pending, std::move(update));
    return std::unexpected(kDownloadFailed + bytes.error());
  }
  emit_whole(services, UpdatePhase::Verifying, bytes->size());
  emit_whole(services, UpdatePhase::Preparing, bytes->size());

  // Written before the service is stopped or any file replaced, so an interruption from here on
  // leaves a trace. Going from 1.4.0 to 1.5.0 stores those two versions with attempted false.
  if (auto written = write_recovery_record({services.running_version, update.version, false}, *services.env); !written)
    return std::unexpected(written.error());
  if (auto ready = services.prepare(); !ready) {
    remove_recovery_record(*services.env);
    return std::unexpected(ready.error());
  }
  InstallStepResult stepped;
  try {
    stepped = install_update_step(update, *bytes, services);
  } catch (...) {
    // The step may have stopped the service before it threw: the same undoing as a failed install.
    const auto why = failure_text(std::current_exception());
    {
      // Unwinding has already released the guard inside install_update_step, so the lock can be
      // taken again here.
      std::lock_guard hold(host_lifecycle::lifecycle_lock());
      undo_failed_install(services, why);
    }
    return std::unexpected(kInstallerTaskFailed + why);
  }
  if (stepped.hand_back) put_back(pending, std::move(update));
  if (!stepped.result) return std::unexpected(stepped.result.error());
  // The null pointer becomes a JSON null, which is the success answer.
  return nullptr;
}

// Each early return before the attempted flag is saved leaves the record unchanged, so a rollback
// stopped by a failed check or download can be asked for again.
std::expected<nlohmann::ordered_json, std::string> rollback_app_update(const InstallServices& services) {
  auto record = read_recovery_record(*services.env);
  if (!record) return std::unexpected(std::string(kNoRollback));
  // The record must describe the version now running. One naming another target says nothing about
  // what this version replaced.
  if (record->to_version != services.running_version) return std::unexpected(std::string(kRollbackMismatch));
  if (record->attempted) return std::unexpected(std::string(kRollbackAttempted));
  services.record("app-rollback-triggered", "reverting " + record->to_version + " -> " + record->from_version +
                                                " (no compatible daemon handshake within the recovery fuse)");

  auto found = services.find_rollback(record->from_version);
  if (!found) return std::unexpected(kRollbackCheckFailed + found.error());
  // Two layers are checked: the outer one holds an error from the check itself, the inner one is
  // empty when the check worked but offered no release.
  if (!*found) return std::unexpected(std::string(kRollbackUnavailable));
  const FoundUpdate& release = **found;

  auto bytes = download_with_progress(release, services);
  if (!bytes) return std::unexpected(kRollbackDownloadFailed + bytes.error());
  if (auto ready = services.prepare(); !ready) return std::unexpected(ready.error());
  // Saved before the installer runs, so a rollback that fails or is cut short is not repeated: the
  // next call reads true and stops at kRollbackAttempted. If the flag cannot be saved, the
  // installer is not started.
  record->attempted = true;
  if (auto written = write_recovery_record(*record, *services.env); !written) return std::unexpected(written.error());
  emit_whole(services, UpdatePhase::Installing, bytes->size());

  StepResult stepped;
  try {
    stepped = rollback_install_step(release, *bytes, services);
  } catch (...) {
    stepped = std::unexpected(kRollbackTaskFailed + failure_text(std::current_exception()));
  }
  if (stepped) return nullptr;
  // Reached after a reported error and after an exception alike, and also when stopping the
  // service failed, since its state is uncertain in all three cases.
  rollback_restart_step(services);
  return std::unexpected(kRollbackInstallFailed + stepped.error());
}

}  // namespace host_updates

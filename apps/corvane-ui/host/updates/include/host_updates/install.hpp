#pragma once
// Installing the update the last check found, and rolling back to the version that ran before
// it: the download with its progress events, the recovery record, the safe-shutdown handshake,
// and the blocking steps that stop the service under the lifecycle lock and replace the
// program. A successful install or rollback ends this process once `current` names the new
// folder; it never answers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_lifecycle/records.hpp"
#include "host_updates/check.hpp"
#include "host_updates/https_fetch.hpp"
#include "host_updates/release.hpp"
#include "platform/paths.hpp"

namespace host_updates {

inline constexpr std::string_view kProgressEvent = "app-update-progress";

enum class UpdatePhase { Downloading, Verifying, Preparing, Installing };
std::string_view phase_text(UpdatePhase phase);

struct UpdateProgress {
  UpdatePhase phase = UpdatePhase::Downloading;
  std::uint64_t downloaded_bytes = 0;
  std::optional<std::uint64_t> total_bytes;
  friend bool operator==(const UpdateProgress&, const UpdateProgress&) = default;
};

// {"phase","downloadedBytes","totalBytes"}
nlohmann::ordered_json to_json(const UpdateProgress& progress);

using StepResult = std::expected<void, std::string>;
using Download = std::expected<std::vector<std::uint8_t>, std::string>;

// What the commands reach outside themselves. `real_install_services` fills every member with
// the real one; tests replace what they fake.
struct InstallServices {
  std::string running_version;
  const platform::Environment* env = nullptr;  // the recovery record's settings root
  // Sends one "app-update-progress" to every window; failures are ignored.
  std::function<void(const UpdateProgress&)> emit;
  // The updater's download of a found release, signature checked, with a call per chunk.
  std::function<Download(const FoundUpdate&, const ChunkCallback&)> download;
  // The signed release of `from_version` from the rollback address, none when not found.
  std::function<std::expected<std::optional<FoundUpdate>, std::string>(const std::string& from_version)> find_rollback;
  // The safe-shutdown handshake for an update.
  std::function<StepResult()> prepare;
  // Stops and restarts the service; each runs under the lifecycle lock the step holds.
  std::function<StepResult()> stop_daemon;
  std::function<StepResult()> restart_daemon;
  // Checks the signature again and installs the release into the install root; answers the
  // program to start from `current`.
  std::function<std::expected<std::filesystem::path, std::string>(const FoundUpdate&, std::span<const std::uint8_t>)> run_installer;
  // Releases the single-instance endpoint, starts the program detached and ends this process
  // with code 0. Returns only in tests.
  std::function<void(const std::filesystem::path& program)> relaunch;
  // Records of operation `update`, and the warnings of a failed restart.
  std::function<void(std::string_view phase, std::optional<std::string> detail)> record;
  std::function<void(std::string_view message, std::string_view error)> warn;
};

// `install_app_update`: null, or the failure's text. `pending` is emptied and, where the
// failure allows, given its update back.
std::expected<nlohmann::ordered_json, std::string> install_app_update(bool firmware_update_in_flight,
                                                                      PendingUpdate& pending,
                                                                      const InstallServices& services);
// `rollback_app_update`: null, or the failure's text.
std::expected<nlohmann::ordered_json, std::string> rollback_app_update(const InstallServices& services);

// The blocking steps, each under `lifecycle_lock`.
struct InstallStepResult {
  StepResult result;
  bool hand_back = false;  // the found update goes back into the pending slot
};
InstallStepResult install_update_step(const FoundUpdate& update, std::span<const std::uint8_t> bytes,
                                      const InstallServices& services);
StepResult rollback_install_step(const FoundUpdate& update, std::span<const std::uint8_t> bytes,
                                 const InstallServices& services);
void rollback_restart_step(const InstallServices& services);

}  // namespace host_updates

#include "host_lifecycle/services.hpp"
#include "host_updates/updater.hpp"

namespace host_updates {

// The real services: the build's updater, the lifecycle's handshake, stop and restart, the
// install root of `env` and the running program `executable`.
InstallServices real_install_services(const UpdaterConfig& config, const host_lifecycle::Services& lifecycle,
                                      std::function<void(const UpdateProgress&)> emit,
                                      std::function<void(const std::filesystem::path&)> relaunch);

// Checks the bytes against the key (Base64 of the key file) and the release's signature, then
// installs them into the install root as the release's version; answers the program's path
// through `current`. `keep` is the running folder; none for the first install of a root.
std::expected<std::filesystem::path, std::string> install_signed_release(std::string_view public_key,
                                                                        const std::filesystem::path& root,
                                                                        const FoundUpdate& update,
                                                                        std::span<const std::uint8_t> bytes,
                                                                        std::string_view program_name,
                                                                        const std::optional<std::filesystem::path>& keep,
                                                                        platform::FsOps& fs);

// Checks the signature of the bytes again and installs them into the install root; answers the
// program's path through `current`. A program outside an install root is refused.
std::expected<std::filesystem::path, std::string> install_checked_release(const UpdaterConfig& config,
                                                                         const std::filesystem::path& root,
                                                                         const std::filesystem::path& executable,
                                                                         const FoundUpdate& update,
                                                                         std::span<const std::uint8_t> bytes,
                                                                         platform::FsOps& fs);

}  // namespace host_updates

/*
 * Connects the update flow to the real system: downloads, the signature check, the version
 * folders, service control, records and logging. real_install_services builds the callbacks that
 * install.cpp calls. Its installer callback finds the install root and the running program, then
 * passes through install_checked_release and install_signed_release, which verifies the bytes
 * before anything is unpacked. The callbacks keep their own copies of the configuration and
 * lifecycle services, apart from the environment, which is referred to.
 */
#include "host_updates/install.hpp"

#include "host_lifecycle/handshake.hpp"
#include "host_updates/install_root.hpp"
#include "host_updates/minisign.hpp"
#include "platform/log.hpp"

namespace host_updates {
namespace {
namespace autostart = platform::autostart;
}  // namespace

std::expected<std::filesystem::path, std::string> install_checked_release(const UpdaterConfig& config,
                                                                         const std::filesystem::path& root,
                                                                         const std::filesystem::path& executable,
                                                                         const FoundUpdate& update,
                                                                         std::span<const std::uint8_t> bytes,
                                                                         platform::FsOps& fs) {
  // Serves two purposes: an empty result shows that the program does not run from a version folder
  // and so cannot be replaced, and a found folder is kept through the clean-up because the running
  // program still lives there.
  auto keep = running_version_folder(root, executable);
  if (!keep) return std::unexpected(not_in_install_root_text(root));
  // The bytes were checked when they arrived; they are checked again right before they run.
  return install_signed_release(config.public_key, root, update, bytes, executable.filename().string(), keep, fs);
}

// Needs no running install: the program name and the folder to keep come from the caller, and an
// empty keep spares only what `current` names.
std::expected<std::filesystem::path, std::string> install_signed_release(std::string_view public_key,
                                                                        const std::filesystem::path& root,
                                                                        const FoundUpdate& update,
                                                                        std::span<const std::uint8_t> bytes,
                                                                        std::string_view program_name,
                                                                        const std::optional<std::filesystem::path>& keep,
                                                                        platform::FsOps& fs) {
  // Comes before install_release, so unverified bytes are never unpacked and a bad signature
  // leaves the disk unchanged.
  if (auto checked = minisign::verify(public_key, update.signature, bytes); !checked)
    return std::unexpected("the release's signature does not check out: " + checked.error());
  auto folder = install_release({root, fs}, bytes, update.version, program_name, keep);
  if (!folder) return std::unexpected(folder.error());
  // Returns the path through the link rather than the new version folder, so a relaunch starts
  // whatever `current` names.
  return root / kCurrentLinkName / program_name;
}

InstallServices real_install_services(const UpdaterConfig& config, const host_lifecycle::Services& lifecycle,
                                      std::function<void(const UpdateProgress&)> emit,
                                      std::function<void(const std::filesystem::path&)> relaunch) {
  InstallServices s;
  s.running_version = config.running_version;
  // Only the address is stored, and find_rollback holds a reference to the same environment, so it
  // must outlive the returned services.
  s.env = &lifecycle.env;
  s.emit = std::move(emit);
  s.download = [config](const FoundUpdate& update, const ChunkCallback& on_chunk) {
    return Updater(config, {}).download(update, on_chunk);
  };
  // Keeps three outcomes apart: an error when the check could not be made, an empty optional when
  // it found no release, and a release otherwise. rollback_app_update words the first two
  // differently.
  s.find_rollback = [config, &env = lifecycle.env](const std::string& from) -> std::expected<std::optional<FoundUpdate>, std::string> {
    auto updater = rollback_manifest_url(config, env, from);
    if (!updater) return std::unexpected(updater.error());
    return updater->check();
  };
  s.prepare = [lifecycle]() { return host_lifecycle::prepare_for_lifecycle(host_lifecycle::LifecycleOperation::Update, lifecycle); };
  s.stop_daemon = [lifecycle]() -> StepResult {
    if (auto stopped = autostart::stop_daemon(lifecycle.system()); !stopped) return std::unexpected(stopped.error().text());
    return {};
  };
  s.restart_daemon = [lifecycle]() -> StepResult {
    if (auto restarted = autostart::restart_daemon(lifecycle.system()); !restarted)
      return std::unexpected(restarted.error().text());
    return {};
  };
  // The root and the executable are looked up at install time, not when the services are built.
  // Both the update and the rollback use this callback, so both get the second signature check.
  s.run_installer = [config, lifecycle](const FoundUpdate& update, std::span<const std::uint8_t> bytes)
      -> std::expected<std::filesystem::path, std::string> {
    auto root = install_root_path(lifecycle.env);
    if (!root) return std::unexpected(root.error());
    auto executable = lifecycle.ops.current_executable();
    // Without a path to the running program its place in the root cannot be shown, so this is
    // answered like a program outside the root.
    if (!executable) return std::unexpected(not_in_install_root_text(*root));
    return install_checked_release(config, *root, *executable, update, bytes, lifecycle.fs);
  };
  s.relaunch = std::move(relaunch);
  // Rollback entries are recorded under the Update operation too; the phase text is what tells
  // them apart.
  s.record = [lifecycle](std::string_view phase, std::optional<std::string> detail) {
    lifecycle.record(host_lifecycle::LifecycleOperation::Update, phase, std::move(detail));
  };
  s.warn = [](std::string_view message, std::string_view error) {
    platform::log::warn(kLogTarget, message, {platform::log::Field{"error", std::string(error)}});
  };
  return s;
}

}  // namespace host_updates

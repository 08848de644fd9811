#pragma once
// The per-user install root, <local data>/Quillmoor/Corvane/app: complete program folders (the
// service beside the program) in versions/, and `current`, a symbolic link to the one that
// starts. An install unpacks a checked release beside the others and moves `current` by one
// rename, so a crash at any point leaves `current` naming a whole folder, old or new.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/fs_ops.hpp"
#include "platform/paths.hpp"

namespace host_updates {

inline constexpr std::string_view kCurrentLinkName = "current";
inline constexpr std::string_view kVersionsFolderName = "versions";
inline constexpr std::string_view kStagingPrefix = ".staging-";
inline constexpr std::string_view kLinkPrefix = ".current-";

std::expected<std::filesystem::path, std::string> install_root_path(const platform::Environment& env);

// The version folder `executable` was started from, when it lies directly in the root's
// versions folder; none otherwise (a build folder, a system package).
std::optional<std::filesystem::path> running_version_folder(const std::filesystem::path& root,
                                                            const std::filesystem::path& executable);

// The program a relaunch starts: the same file name through `current` when `executable` runs
// from a version folder of the root (after an update /proc/self/exe names the old folder),
// else none.
std::optional<std::filesystem::path> program_through_current(const std::filesystem::path& root,
                                                             const std::filesystem::path& executable);

// The text an install outside an install root answers.
std::string not_in_install_root_text(const std::filesystem::path& root);

// Unpacks a checked archive into an empty folder (`unpack_release_archive` by default).
using Unpacker = std::function<std::expected<void, std::string>(std::span<const std::uint8_t>,
                                                                const std::filesystem::path&)>;

struct InstallRoot {
  std::filesystem::path root;
  platform::FsOps& fs = platform::system_fs_ops();
  Unpacker unpack = {};
  // Letters for the new names' random part; the system's random source when empty.
  std::function<std::string()> random_suffix = {};
};

// Installs the release (already checked) as versions/<version>-<random> and points `current`
// at it. First removes staging left-overs, stray link names and every version folder but the
// one `current` names and `keep` (the running one). The release must hold `program_name`.
// Answers the new folder; on failure `current` is untouched and the staging folder is gone.
std::expected<std::filesystem::path, std::string> install_release(const InstallRoot& target,
                                                                  std::span<const std::uint8_t> verified,
                                                                  std::string_view version,
                                                                  std::string_view program_name,
                                                                  const std::optional<std::filesystem::path>& keep);

// The folder `current` names, when it is a link to a folder in versions/.
std::optional<std::filesystem::path> current_version_folder(const std::filesystem::path& root);

}  // namespace host_updates

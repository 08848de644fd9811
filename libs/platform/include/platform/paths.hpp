#pragma once
// Where the per-user files live: the host's folders, the settings and install-id files, and the
// files of the background service that the program only reads. Nothing is cached: every call
// reads the environment again.
//
// On Linux the local application-data folder is $XDG_DATA_HOME (else ~/.local/share) and the
// roaming one $XDG_CONFIG_HOME (else ~/.config); an XDG value that is empty or not absolute is
// ignored, as the XDG rules ask. The home folder is $HOME when not empty, else the passwd entry.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs_ops.hpp"
#include "platform/io_error.hpp"

namespace platform {

// The process environment as the path functions read it; tests pass their own.
class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's raw value, or nothing when it is unset.
  virtual std::optional<std::string> get(std::string_view name) const;
  // The home folder of the passwd entry of the current user, or nothing.
  virtual std::optional<std::string> passwd_home() const;
};

// The real environment of this process.
const Environment& process_environment();

inline constexpr std::string_view kInstanceVariable = "QUILLMOOR_CORVANE_INSTANCE";

class PathsError {
 public:
  enum class Kind { UnknownHome, Io };

  static PathsError unknown_home() { return PathsError(Kind::UnknownHome, std::nullopt); }
  static PathsError io(IoError error) { return PathsError(Kind::Io, std::move(error)); }

  Kind kind() const { return kind_; }
  // The wrapped error of `Io`.
  const std::optional<IoError>& io_error() const { return io_; }
  // "could not determine user directories for the current platform", or the wrapped error's text.
  std::string text() const;
  // "UnknownHome", or "Io(" + the wrapped error's debug form + ")".
  std::string debug() const;

  friend bool operator==(const PathsError&, const PathsError&) = default;

 private:
  PathsError(Kind kind, std::optional<IoError> io) : kind_(kind), io_(std::move(io)) {}
  Kind kind_;
  std::optional<IoError> io_;
};

// The host's three folders.
struct UserPaths {
  std::filesystem::path settings_dir;
  std::filesystem::path cache_dir;
  std::filesystem::path logs_dir;

  friend bool operator==(const UserPaths&, const UserPaths&) = default;
};

// The two base folders under which the application folder sits.
struct BaseFolders {
  std::filesystem::path local_data;
  std::filesystem::path roaming_data;
};

// Both base folders, or `UnknownHome` when either cannot be found.
std::expected<BaseFolders, PathsError> base_folders(const Environment& env = process_environment());

// The user's home folder (the profile folder), or `UnknownHome`.
std::expected<std::filesystem::path, PathsError> home_dir(const Environment& env = process_environment());

// settings: <roaming>/Pembertal/Quillmoor Corvane/config; cache: <local>/Pembertal/Quillmoor
// Corvane/cache; logs: the cache folder + logs. Creates nothing; fails only with `UnknownHome`.
std::expected<UserPaths, PathsError> resolve_user_paths(const Environment& env = process_environment());

// Creates settings_dir, cache_dir and logs_dir in that order (mode 0700, parents included). The
// first failure ends the call as `Io` with the text "<folder>: <error>" and the error's kind;
// the folders after it are not attempted.
std::expected<void, PathsError> ensure_user_dirs(const UserPaths& paths, FsOps& ops = system_fs_ops());

// The service's own folders: <local>/Pembertal/Quillmoor Corvane/data and the roaming one.
std::expected<std::filesystem::path, PathsError> local_service_data_dir(
    const Environment& env = process_environment());
std::expected<std::filesystem::path, PathsError> roaming_service_data_dir(
    const Environment& env = process_environment());

// The discovery file in the local service-data folder, and its roaming copy.
std::expected<std::filesystem::path, PathsError> discovery_path(const Environment& env = process_environment());
std::expected<std::filesystem::path, PathsError> fallback_discovery_path(
    const Environment& env = process_environment());
// The service's start-up failure record in the local service-data folder.
std::expected<std::filesystem::path, PathsError> startup_failure_path(
    const Environment& env = process_environment());

// The instance name of a raw variable value: trimmed of Unicode white space, ASCII lower-cased,
// reduced to [a-z0-9-], at most 32 kept characters, never "default". Invalid UTF-8 gives none.
std::optional<std::string> instance_name_from(std::optional<std::string_view> raw);
// The instance name from QUILLMOOR_CORVANE_INSTANCE, read now.
std::optional<std::string> instance_name(const Environment& env = process_environment());
// base + ".json", or base + "-" + instance + ".json" when an instance name is set.
std::string instance_file_name(std::string_view base, const Environment& env = process_environment());
// base + extension, or base + "-" + instance + extension.
std::string instance_file_name(std::string_view base, std::string_view extension,
                               const Environment& env = process_environment());

// settings_dir + "install-id".
std::filesystem::path install_id_path(const UserPaths& paths);

namespace settings {
// settings_dir + "settings.json".
std::filesystem::path settings_path(const UserPaths& paths);
}  // namespace settings

}  // namespace platform

#pragma once
// The user's app-update choices in "update-settings.json" in the settings root: the release
// channel, whether to ask before installing, and the two offer timestamps. Nothing is kept in
// memory and no lock is taken: every call reads or writes the file anew, and writes replace it
// atomically, so the last writer wins.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ipc_client/update_channel.hpp"
#include "platform/fs_ops.hpp"
#include "platform/io_error.hpp"
#include "platform/paths.hpp"
#include "platform/strict_json.hpp"

namespace quillmoor_update_orchestrator::settings {

// One channel type for the file and the service's handshake, with one reader.
using ipc_client::parse_update_channel;
using ipc_client::update_channel_name;
using ipc_client::UpdateChannel;

inline constexpr std::string_view kLogTarget = "quillmoor_update_orchestrator::settings";
inline constexpr std::string_view kFileName = "update-settings.json";

struct UpdateSettings {
  std::uint32_t schema_version = 1;  // kept as read, never checked
  UpdateChannel channel = UpdateChannel::Release;
  bool notify_before_install = false;
  std::optional<std::string> deferred_until;    // "YYYY-MM-DDTHH:MM:SSZ"
  std::optional<std::string> first_offered_at;  // never set here, kept on every save
  friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

class UpdateSettingsError {
 public:
  enum class Kind { Io, Json, NoSettingsDir };

  static UpdateSettingsError io(const platform::IoError& error) { return {Kind::Io, error.text()}; }
  static UpdateSettingsError json(std::string message) { return {Kind::Json, std::move(message)}; }
  static UpdateSettingsError no_settings_dir(const platform::PathsError& error) {
    return {Kind::NoSettingsDir, error.text()};
  }

  Kind kind() const { return kind_; }
  // "io: …", "json: …" or "could not determine settings directory: …"
  std::string text() const;
  friend bool operator==(const UpdateSettingsError&, const UpdateSettingsError&) = default;

 private:
  UpdateSettingsError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

// The record from the file's text: keys beyond the five are ignored, a missing key takes its
// default; a repeated key, a wrong type, another channel spelling or trailing text is refused.
std::expected<UpdateSettings, platform::json::Error> parse_update_settings(std::string_view text);
// The file's bytes: two-space indentation, the keys in order, null for absent values, no final
// newline.
std::string update_settings_bytes(const UpdateSettings& settings);

// The defaults when the file does not exist (nothing is created); `Io` or `Json` otherwise.
std::expected<UpdateSettings, UpdateSettingsError> read_update_settings_file(
    const std::filesystem::path& path, platform::FsOps& ops = platform::system_fs_ops());
// Creates the folders, then replaces the file atomically.
std::expected<void, UpdateSettingsError> write_update_settings_file(
    const std::filesystem::path& path, const UpdateSettings& settings,
    platform::FsOps& ops = platform::system_fs_ops());

// <roaming>/Pembertal/QuillmoorCorvane/config, the folder of the older scheme; none when the
// roaming folder is unknown.
std::optional<std::filesystem::path> legacy_update_settings_dir(
    const platform::Environment& env = platform::process_environment());

// Moves a file of the older scheme into `settings_root` once (its bytes copied unparsed, the old
// file renamed with ".migrated" appended), then reads the file in `settings_root`.
std::expected<UpdateSettings, UpdateSettingsError> migrate_update_settings(
    const std::filesystem::path& settings_root,
    const platform::Environment& env = platform::process_environment(),
    platform::FsOps& ops = platform::system_fs_ops());

// Resolve the per-user folders, migrate, read.
std::expected<UpdateSettings, UpdateSettingsError> load_update_settings(
    const platform::Environment& env = platform::process_environment(),
    platform::FsOps& ops = platform::system_fs_ops());
// Resolve the per-user folders and write the whole record.
std::expected<void, UpdateSettingsError> save_update_settings(
    const UpdateSettings& settings, const platform::Environment& env = platform::process_environment(),
    platform::FsOps& ops = platform::system_fs_ops());

}  // namespace quillmoor_update_orchestrator::settings

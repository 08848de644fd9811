#pragma once
// The host's own "settings.json": schema version, flags and the four shortcut bindings.
//
// The file is forward-compatible both ways: a file of a newer build loads as it is (with a
// warning) and keys this build does not know survive every rewrite; keys older builds wrote are
// dropped. A malformed file is never silently lost: `load_or_create` sets it aside and goes on
// with defaults, while `update` refuses to write over it.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/fs_ops.hpp"
#include "platform/io_error.hpp"
#include "platform/paths.hpp"
#include "platform/strict_json.hpp"

namespace platform::settings {

inline constexpr std::string_view kLogTarget = "quillmoor_platform::settings";
inline constexpr std::uint32_t kBuildSchemaVersion = 1;

struct HotkeyBindings {
  std::string open_corvane = "Ctrl+Alt+C";
  std::string timer_toggle = "Ctrl+Alt+T";
  std::string wordometer_toggle = "Ctrl+Alt+W";
  std::string focus_toggle_profile = "Ctrl+Alt+F";

  static HotkeyBindings defaults() { return {}; }
  friend bool operator==(const HotkeyBindings&, const HotkeyBindings&) = default;
};

struct UserSettings {
  std::uint32_t schema_version = kBuildSchemaVersion;
  bool developer_mode = false;
  bool onboarding_complete = false;
  HotkeyBindings hotkeys;
  bool replica_sync = false;
  // Every key this build does not know, written back after the known ones in byte order.
  std::map<std::string, nlohmann::ordered_json> unknown_fields;

  friend bool operator==(const UserSettings&, const UserSettings&) = default;
};

struct LoadedSettings {
  UserSettings settings;
  bool legacy_keys_dropped = false;  // the file held a key that older builds wrote
};

class SettingsError {
 public:
  enum class Kind { Paths, Io, Json };

  static SettingsError paths(PathsError error) { return SettingsError(Kind::Paths, std::move(error)); }
  static SettingsError io(IoError error) { return SettingsError(Kind::Io, std::move(error)); }
  // `message`: the JSON reader's (or writer's) message, with its line and column.
  static SettingsError json(std::string message) { return SettingsError(Kind::Json, std::move(message)); }

  Kind kind() const { return kind_; }
  const std::optional<PathsError>& paths_error() const { return paths_; }
  const std::optional<IoError>& io_error() const { return io_; }
  const std::string& json_message() const { return json_; }
  bool is_not_found() const { return io_ && io_->kind() == ErrorKind::NotFound; }

  // The paths error's text, the I/O error's text, or
  // "settings file is malformed JSON: " + the reader's message.
  std::string text() const;

 private:
  SettingsError(Kind kind, PathsError e) : kind_(kind), paths_(std::move(e)) {}
  SettingsError(Kind kind, IoError e) : kind_(kind), io_(std::move(e)) {}
  SettingsError(Kind kind, std::string message) : kind_(kind), json_(std::move(message)) {}

  Kind kind_;
  std::optional<PathsError> paths_;
  std::optional<IoError> io_;
  std::string json_;
};

// Decodes the file's bytes. Pure: reads nothing, logs nothing.
std::expected<LoadedSettings, json::Error> parse(std::string_view text);

// The bytes of the file: two-space pretty JSON, known keys in their fixed order, then the kept
// unknown keys in byte order, no line break after the closing brace.
std::expected<std::string, SettingsError> to_json_pretty(const UserSettings& settings);

// Reads and decodes the file (a missing file is `Io` of kind NotFound); warns when the file's
// schema is newer than this build's. Takes no lock, writes nothing.
std::expected<LoadedSettings, SettingsError> load(const UserPaths& paths, FsOps& ops = system_fs_ops());

// Writes the whole file atomically. Takes no lock and creates no folder: callers hold the lock.
std::expected<void, SettingsError> save(const UserSettings& settings, const UserPaths& paths,
                                        FsOps& ops = system_fs_ops());

// The read-modify-write of every command that changes the file: under the file's lock, applies
// `change` to the current settings (the defaults when the file does not exist) and writes only
// when something changed or a legacy key was dropped. A malformed or unreadable file is refused
// and left untouched. `change` runs under the lock and must not take it again.
std::expected<UserSettings, SettingsError> update(const UserPaths& paths,
                                                  const std::function<void(UserSettings&)>& change,
                                                  FsOps& ops = system_fs_ops());

// Always yields settings when the disk allows it: writes the defaults when there is no file, and
// sets a malformed file aside and rebuilds it from the defaults.
std::expected<UserSettings, SettingsError> load_or_create(const UserPaths& paths,
                                                          FsOps& ops = system_fs_ops());

}  // namespace platform::settings

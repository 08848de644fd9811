/*
 * Turns the settings JSON into a UserSettings record and back, and manages its file on disk.
 * Reading goes from bytes through the strict parser to the decoders, which collect unrecognised
 * top-level keys so that a later save can write them back. Changes load, modify and save under the
 * file lock. A missing file gives way to defaults, and load_or_create also rebuilds a malformed
 * one after setting it aside; other read errors reach the caller without a write.
 */
#include "platform/settings.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/atomic_write.hpp"
#include "platform/file_lock.hpp"
#include "platform/log.hpp"
#include "platform/set_aside.hpp"

namespace platform::settings {
namespace {

// This text ends the message when the value is not an object, as in "invalid type: sequence,
// expected struct UserSettings".
constexpr std::string_view kUserSettings = "struct UserSettings";
constexpr std::string_view kHotkeyBindings = "struct HotkeyBindings";

// Keys that older builds wrote and this build drops when reading.
constexpr std::array<std::string_view, 4> kLegacyKeys = {"typing_test", "typing_speed", "theme",
                                                         "telemetry"};

// On failure the field is left as it was and the error is passed on; on success the decoded value
// is moved in.
template <typename T>
std::expected<void, json::Error> assign(T& field, std::expected<T, json::Error> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  field = std::move(*value);
  return {};
}

// Starts from the default bindings, so a binding missing from the file keeps its default. A
// repeated binding or a value that is not a string fails the whole decode.
std::expected<HotkeyBindings, json::Error> decode_hotkeys(const json::Value& value) {
  auto record = json::RecordReader::open(value, std::string(kHotkeyBindings));
  if (!record) return std::unexpected(std::move(record.error()));
  HotkeyBindings out;
  for (const auto& member : record->members()) {
    std::string* field = nullptr;
    std::string_view name = member.key;
    if (name == "open_corvane") {
      field = &out.open_corvane;
    } else if (name == "timer_toggle") {
      field = &out.timer_toggle;
    } else if (name == "wordometer_toggle" || name == "wordometer_reset") {
      // The older name of the same binding: giving both is a repeat.
      name = "wordometer_toggle";
      field = &out.wordometer_toggle;
    } else if (name == "focus_toggle_profile") {
      field = &out.focus_toggle_profile;
    } else {
      continue;  // keys unknown inside the bindings are not kept
    }
    // Claiming comes before reading, so a repeated key is reported as a duplicate even when its
    // value also has the wrong type.
    if (auto claimed = record->claim(member, name); !claimed) return std::unexpected(claimed.error());
    if (auto read = assign(*field, json::get_string(member.value)); !read) {
      return std::unexpected(read.error());
    }
  }
  return out;
}

// Known keys may each appear once and must have the right type; absent ones keep the defaults of
// UserSettings. An error inside the hotkeys fails the settings as a whole.
std::expected<UserSettings, json::Error> decode_settings(const json::Value& value) {
  auto record = json::RecordReader::open(value, std::string(kUserSettings));
  if (!record) return std::unexpected(std::move(record.error()));
  UserSettings out;
  for (const auto& member : record->members()) {
    const std::string& key = member.key;
    std::expected<void, json::Error> read;
    if (key == "schema_version") {
      read = record->claim(member, key);
      if (read) read = assign(out.schema_version, json::get_u32(member.value));
    } else if (key == "developer_mode") {
      read = record->claim(member, key);
      if (read) read = assign(out.developer_mode, json::get_bool(member.value));
    } else if (key == "onboarding_complete") {
      read = record->claim(member, key);
      if (read) read = assign(out.onboarding_complete, json::get_bool(member.value));
    } else if (key == "hotkeys") {
      read = record->claim(member, key);
      if (read) read = assign(out.hotkeys, decode_hotkeys(member.value));
    } else if (key == "replica_sync") {
      read = record->claim(member, key);
      if (read) read = assign(out.replica_sync, json::get_bool(member.value));
    } else {
      // A repeated unknown key keeps its last value.
      out.unknown_fields[key] = json::to_json(member.value);
    }
    // For an unknown key `read` is still its initial success value, so only known keys can fail
    // here.
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return out;
}

SettingsError json_error(const json::Error& error) { return SettingsError::json(error.text()); }

}  // namespace

// Each kind reads its own payload, so `paths_` and `io_` must be set whenever the kind names them.
std::string SettingsError::text() const {
  switch (kind_) {
    case Kind::Paths: return paths_->text();
    case Kind::Io: return io_->text();
    case Kind::Json: return "settings file is malformed JSON: " + json_;
  }
  return json_;
}

// Works on text alone and logs nothing. Legacy keys are not known to decode_settings, so they
// first land among the unknown fields and are then removed here. The flag reports that the text
// held at least one of them.
std::expected<LoadedSettings, json::Error> parse(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  auto decoded = decode_settings(*value);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  LoadedSettings loaded{std::move(*decoded), false};
  for (auto legacy : kLegacyKeys) {
    if (auto found = loaded.settings.unknown_fields.find(std::string(legacy));
        found != loaded.settings.unknown_fields.end()) {
      loaded.settings.unknown_fields.erase(found);
      loaded.legacy_keys_dropped = true;
    }
  }
  return loaded;
}

// Writes the known fields in a fixed order, followed by the preserved unknown ones, indented by
// two spaces.
std::expected<std::string, SettingsError> to_json_pretty(const UserSettings& settings) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["schema_version"] = settings.schema_version;
  doc["developer_mode"] = settings.developer_mode;
  doc["onboarding_complete"] = settings.onboarding_complete;
  // ordered_json stores its members in a vector, so adding another key to `doc` can invalidate
  // this reference. Fill the bindings before the next key is added.
  auto& hotkeys = doc["hotkeys"] = nlohmann::ordered_json::object();
  hotkeys["open_corvane"] = settings.hotkeys.open_corvane;
  hotkeys["timer_toggle"] = settings.hotkeys.timer_toggle;
  hotkeys["wordometer_toggle"] = settings.hotkeys.wordometer_toggle;
  hotkeys["focus_toggle_profile"] = settings.hotkeys.focus_toggle_profile;
  doc["replica_sync"] = settings.replica_sync;
  for (const auto& [key, value] : settings.unknown_fields) {
    // A caller may have put a known key among the unknown ones; the known value wins.
    if (doc.contains(key)) continue;
    doc[key] = value;
  }
  try {
    return doc.dump(2);
  } catch (const nlohmann::json::exception& e) {
    // Only text that is not UTF-8 makes the writer fail.
    return std::unexpected(SettingsError::json(e.what()));
  }
}

// A missing file comes back as an I/O error that answers is_not_found(), which the callers below
// use to tell it from other read failures. A newer schema version is only logged; the settings are
// still returned.
std::expected<LoadedSettings, SettingsError> load(const UserPaths& paths, FsOps& ops) {
  auto bytes = read_file(ops, settings_path(paths));
  if (!bytes) return std::unexpected(SettingsError::io(std::move(bytes.error())));
  auto loaded = parse(*bytes);
  if (!loaded) return std::unexpected(json_error(loaded.error()));
  if (loaded->settings.schema_version > kBuildSchemaVersion) {
    log::warn(kLogTarget,
              "settings.json was written by a newer Corvane; loading it as-is and preserving the "
              "fields this build doesn't know",
              {log::field("file_schema_version", loaded->settings.schema_version),
               log::field("build_schema_version", kBuildSchemaVersion),
               log::field("unknown_fields", loaded->settings.unknown_fields.size())});
  }
  return std::move(*loaded);
}

std::expected<void, SettingsError> save(const UserSettings& settings, const UserPaths& paths,
                                        FsOps& ops) {
  // Serialising comes first, so settings that can't be written as JSON fail before the file is
  // touched.
  auto bytes = to_json_pretty(settings);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto written = write_atomically(settings_path(paths), *bytes, ops); !written) {
    return std::unexpected(SettingsError::io(std::move(written.error())));
  }
  return {};
}

namespace {

// `update` once the folders exist: under the settings lock, load, change and save when changed.
std::expected<UserSettings, SettingsError> locked_update(const UserPaths& paths,
                                                         const std::function<void(UserSettings&)>& change,
                                                         FsOps& ops) {
  // The lock is taken before loading, because two updates that both read the old file would
  // otherwise lose one of the changes.
  auto lock = lock_file(settings_path(paths), ops);
  if (!lock) return std::unexpected(SettingsError::io(std::move(lock.error())));

  // Only a file that does not exist starts from the defaults: a file that merely could not be
  // read this time must not be overwritten with them.
  auto loaded = load(paths, ops);
  if (!loaded) {
    if (!loaded.error().is_not_found()) return std::unexpected(std::move(loaded.error()));
    UserSettings fresh;
    change(fresh);
    // This saves even if `change` did nothing, which is how load_or_create gets a missing file
    // created.
    if (auto saved = save(fresh, paths, ops); !saved) return std::unexpected(std::move(saved.error()));
    return fresh;
  }

  // `change` works on a copy, so the loaded settings remain available for the comparison below.
  UserSettings changed = loaded->settings;
  change(changed);
  // Dropped legacy keys are already absent from both copies, so the comparison can't see them; the
  // flag forces the save that removes them from disk.
  if (loaded->legacy_keys_dropped || changed != loaded->settings) {
    if (auto saved = save(changed, paths, ops); !saved) return std::unexpected(std::move(saved.error()));
  }
  return changed;
}

}  // namespace

std::expected<UserSettings, SettingsError> update(const UserPaths& paths,
                                                  const std::function<void(UserSettings&)>& change,
                                                  FsOps& ops) {
  if (auto made = ensure_user_dirs(paths, ops); !made) {
    return std::unexpected(SettingsError::paths(std::move(made.error())));
  }
  return locked_update(paths, change, ops);
}

// Tries a plain load first and takes the lock only when the file is missing or malformed. The
// result is the stored settings, or the defaults once they have been written.
std::expected<UserSettings, SettingsError> load_or_create(const UserPaths& paths, FsOps& ops) {
  if (auto made = ensure_user_dirs(paths, ops); !made) {
    return std::unexpected(SettingsError::paths(std::move(made.error())));
  }
  auto loaded = load(paths, ops);
  if (loaded) return std::move(loaded->settings);
  // The empty change makes locked_update load again under the lock, so a file created in the
  // meantime is used rather than overwritten with defaults.
  if (loaded.error().is_not_found()) return locked_update(paths, [](UserSettings&) {}, ops);
  // A file that could not be read is not known to be malformed, so it is neither set aside nor
  // replaced.
  if (loaded.error().kind() != SettingsError::Kind::Json) return std::unexpected(std::move(loaded.error()));

  // Malformed: look again under the lock, since another party may have repaired or replaced it.
  auto lock = lock_file(settings_path(paths), ops);
  if (!lock) return std::unexpected(SettingsError::io(std::move(lock.error())));
  auto again = load(paths, ops);
  if (again) return std::move(again->settings);
  // The malformed file may have vanished before the lock was obtained. There is nothing left to
  // set aside then, so the defaults are saved directly.
  if (again.error().is_not_found()) {
    UserSettings defaults;
    if (auto saved = save(defaults, paths, ops); !saved) return std::unexpected(std::move(saved.error()));
    return defaults;
  }
  if (again.error().kind() != SettingsError::Kind::Json) return std::unexpected(std::move(again.error()));

  UserSettings defaults;
  // The replacement text is ready before the old file is set aside, so a serialising failure
  // leaves the disk unchanged.
  auto replacement = to_json_pretty(defaults);
  if (!replacement) return std::unexpected(std::move(replacement.error()));
  // The problem passed on comes from the second load, so it describes the content being set aside
  // under this lock.
  auto aside = malformed::set_aside(*lock, again.error().json_message(), *replacement, ops);
  if (!aside) return std::unexpected(SettingsError::io(std::move(aside.error())));
  return defaults;
}

}  // namespace platform::settings

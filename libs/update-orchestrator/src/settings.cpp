#include "update_orchestrator/settings.hpp"

#include <system_error>

#include "platform/atomic_write.hpp"
#include "platform/log.hpp"

namespace quillmoor_update_orchestrator::settings {
namespace json = platform::json;
namespace {

constexpr std::string_view kRecord = "struct UpdateSettings";

template <typename T>
std::expected<void, json::Error> assign(T& field, std::expected<T, json::Error> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  field = std::move(*value);
  return {};
}

std::expected<std::optional<std::string>, json::Error> optional_text(const json::Value& value) {
  if (value.kind == json::Kind::Null) return std::nullopt;
  auto text = json::get_string(value);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

// The handshake's reader, with this file's position added to its message.
std::expected<UpdateChannel, json::Error> channel_of(const json::Value& value) {
  auto channel = parse_update_channel(json::to_json(value));
  if (!channel) return std::unexpected(json::Error{channel.error(), value.begin});
  return *channel;
}

std::expected<UpdateSettings, json::Error> decode(const json::Value& value) {
  auto record = json::RecordReader::open(value, std::string(kRecord));
  if (!record) return std::unexpected(std::move(record.error()));
  UpdateSettings out;
  for (const auto& member : record->members()) {
    const std::string& key = member.key;
    std::expected<void, json::Error> read;
    if (key == "schema_version") {
      read = record->claim(member, key);
      if (read) read = assign(out.schema_version, json::get_u32(member.value));
    } else if (key == "channel") {
      read = record->claim(member, key);
      if (read) read = assign(out.channel, channel_of(member.value));
    } else if (key == "notify_before_install") {
      read = record->claim(member, key);
      if (read) read = assign(out.notify_before_install, json::get_bool(member.value));
    } else if (key == "deferred_until") {
      read = record->claim(member, key);
      if (read) read = assign(out.deferred_until, optional_text(member.value));
    } else if (key == "first_offered_at") {
      read = record->claim(member, key);
      if (read) read = assign(out.first_offered_at, optional_text(member.value));
    }  // other keys are dropped on the next save
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return out;
}

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Whether the path's metadata can be read.
bool metadata_readable(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

std::expected<std::filesystem::path, UpdateSettingsError> settings_root(const platform::Environment& env) {
  auto paths = platform::resolve_user_paths(env);
  if (!paths) return std::unexpected(UpdateSettingsError::no_settings_dir(paths.error()));
  return paths->settings_dir;
}

}  // namespace

std::string UpdateSettingsError::text() const {
  switch (kind_) {
    case Kind::Io: return "io: " + detail_;
    case Kind::Json: return "json: " + detail_;
    case Kind::NoSettingsDir: return "could not determine settings directory: " + detail_;
  }
  return detail_;
}

std::expected<UpdateSettings, json::Error> parse_update_settings(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return decode(*value);
}

std::string update_settings_bytes(const UpdateSettings& settings) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["schema_version"] = settings.schema_version;
  doc["channel"] = update_channel_name(settings.channel);
  doc["notify_before_install"] = settings.notify_before_install;
  doc["deferred_until"] = text_or_null(settings.deferred_until);
  doc["first_offered_at"] = text_or_null(settings.first_offered_at);
  // Texts that are not UTF-8 are written with replacement characters rather than refused: the
  // record's texts come from this reader (which takes UTF-8 only) or are made here.
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<UpdateSettings, UpdateSettingsError> read_update_settings_file(
    const std::filesystem::path& path, platform::FsOps& ops) {
  auto bytes = platform::read_file(ops, path);
  if (!bytes) {
    if (bytes.error().kind() == platform::ErrorKind::NotFound) return UpdateSettings{};
    return std::unexpected(UpdateSettingsError::io(bytes.error()));
  }
  auto settings = parse_update_settings(*bytes);
  if (!settings) return std::unexpected(UpdateSettingsError::json(settings.error().text()));
  return *settings;
}

std::expected<void, UpdateSettingsError> write_update_settings_file(const std::filesystem::path& path,
                                                                    const UpdateSettings& settings,
                                                                    platform::FsOps& ops) {
  if (auto made = platform::create_dir_all(ops, path.parent_path()); !made) {
    return std::unexpected(UpdateSettingsError::io(made.error()));
  }
  if (auto written = platform::write_atomically(path, update_settings_bytes(settings), ops); !written) {
    return std::unexpected(UpdateSettingsError::io(written.error()));
  }
  return {};
}

std::optional<std::filesystem::path> legacy_update_settings_dir(const platform::Environment& env) {
  auto bases = platform::base_folders(env);
  if (!bases) return std::nullopt;
  return bases->roaming_data / "Pembertal" / "QuillmoorCorvane" / "config";
}

std::expected<UpdateSettings, UpdateSettingsError> migrate_update_settings(
    const std::filesystem::path& settings_root, const platform::Environment& env, platform::FsOps& ops) {
  const auto target = settings_root / kFileName;
  if (auto legacy_dir = legacy_update_settings_dir(env)) {
    const auto legacy = *legacy_dir / kFileName;
    if (!metadata_readable(target) && legacy != target) {
      auto bytes = platform::read_file(ops, legacy);
      if (!bytes && bytes.error().kind() != platform::ErrorKind::NotFound) {
        return std::unexpected(UpdateSettingsError::io(bytes.error()));
      }
      if (bytes) {
        if (auto made = platform::create_dir_all(ops, target.parent_path()); !made) {
          return std::unexpected(UpdateSettingsError::io(made.error()));
        }
        if (auto written = platform::write_atomically(target, *bytes, ops); !written) {
          return std::unexpected(UpdateSettingsError::io(written.error()));
        }
        auto kept_as = legacy;
        kept_as += ".migrated";
        if (auto renamed = platform::rename_with_retry(legacy, kept_as, ops); !renamed) {
          return std::unexpected(UpdateSettingsError::io(renamed.error()));
        }
        platform::log::info(kLogTarget, "migrated update settings to the platform settings root",
                            {{"from", legacy.string()}, {"to", target.string()}, {"kept_as", kept_as.string()}});
      }
    }
  }
  return read_update_settings_file(target, ops);
}

std::expected<UpdateSettings, UpdateSettingsError> load_update_settings(const platform::Environment& env,
                                                                        platform::FsOps& ops) {
  auto root = settings_root(env);
  if (!root) return std::unexpected(std::move(root.error()));
  return migrate_update_settings(*root, env, ops);
}

std::expected<void, UpdateSettingsError> save_update_settings(const UpdateSettings& settings,
                                                              const platform::Environment& env,
                                                              platform::FsOps& ops) {
  auto root = settings_root(env);
  if (!root) return std::unexpected(std::move(root.error()));
  return write_update_settings_file(*root / kFileName, settings, ops);
}

}  // namespace quillmoor_update_orchestrator::settings

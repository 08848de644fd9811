/*
 * Stores the small JSON record that carries an update across a restart: the version left, the
 * version installed and whether a rollback was attempted. The install flow writes it, a rollback
 * reads it and marks it attempted, and confirming a healthy start deletes it. Reading treats any
 * problem as having no record, while writing reports its errors, because an install must not go on
 * without one.
 */
#include "host_updates/recovery.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "platform/fs_ops.hpp"
#include "platform/strict_json.hpp"

namespace host_updates {

std::expected<std::filesystem::path, std::string> recovery_record_path(const platform::Environment& env) {
  auto paths = platform::resolve_user_paths(env);
  if (!paths) return std::unexpected(paths.error().text());
  return paths->settings_dir / kRecoveryFileName;
}

std::string recovery_record_bytes(const AppUpdateRecoveryState& record) {
  nlohmann::ordered_json doc;
  doc["fromVersion"] = record.from_version;
  doc["toVersion"] = record.to_version;
  doc["attempted"] = record.attempted;
  // Indents by two spaces. The replace handler substitutes invalid UTF-8 in a version string,
  // where the default handler would throw.
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<AppUpdateRecoveryState> parse_recovery_record(std::string_view text) {
  auto doc = platform::json::parse_unique(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto from = doc->find("fromVersion");
  auto to = doc->find("toVersion");
  auto attempted = doc->find("attempted");
  // All three fields must be present with the right type, so a half-usable record is never
  // returned. Other keys are ignored.
  if (from == doc->end() || !from->is_string() || to == doc->end() || !to->is_string() ||
      attempted == doc->end() || !attempted->is_boolean()) {
    return std::nullopt;
  }
  return AppUpdateRecoveryState{from->get<std::string>(), to->get<std::string>(), attempted->get<bool>()};
}

// A missing file, a failed read and malformed text all give the same empty answer, which
// rollback_app_update reports as nothing to roll back.
std::optional<AppUpdateRecoveryState> read_recovery_record(const platform::Environment& env) {
  auto path = recovery_record_path(env);
  if (!path) return std::nullopt;
  auto bytes = platform::read_file(platform::system_fs_ops(), *path);
  if (!bytes) return std::nullopt;
  return parse_recovery_record(*bytes);
}

std::expected<void, std::string> write_recovery_record(const AppUpdateRecoveryState& record,
                                                       const platform::Environment& env) {
  auto path = recovery_record_path(env);
  if (!path) return std::unexpected(path.error());
  auto& ops = platform::system_fs_ops();
  if (auto made = platform::create_dir_all(ops, path->parent_path()); !made) return std::unexpected(made.error().text());
  // Replaces the old contents in place. Mode 0600 limits a newly created file to its owner; an
  // existing file keeps the mode it has.
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(platform::IoError::last_os().text());
  auto written = platform::write_all(ops, fd, recovery_record_bytes(record));
  // Closed before the write result is looked at, so the descriptor is released on both paths. A
  // write error is reported ahead of a close error.
  const bool closed = ::close(fd) == 0;
  if (!written) return std::unexpected(written.error().text());
  if (!closed) return std::unexpected(platform::IoError::last_os().text());
  return {};
}

// Can be called when no record exists. Failures are ignored, so callers already handling another
// error need not deal with a second.
void remove_recovery_record(const platform::Environment& env) {
  auto path = recovery_record_path(env);
  if (!path) return;
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
}

nlohmann::ordered_json app_update_recovery_state(const platform::Environment& env,
                                                 std::string_view running_version) {
  auto record = read_recovery_record(env);
  // Answers null unless the record is about the running version and names a different one to go
  // back to. With 1.5.0 running, a record from 1.4.0 to 1.5.0 is shown, but one from 1.5.0 to
  // 1.5.0 is not.
  if (!record || record->to_version != running_version || record->from_version == running_version) return nullptr;
  nlohmann::ordered_json answer;
  answer["fromVersion"] = record->from_version;
  answer["toVersion"] = record->to_version;
  answer["attempted"] = record->attempted;
  return answer;
}

// Deleting the record ends the chance to roll back: a later rollback_app_update finds none and
// refuses.
nlohmann::ordered_json confirm_app_update_healthy(const platform::Environment& env) {
  remove_recovery_record(env);
  return nullptr;
}

}  // namespace host_updates

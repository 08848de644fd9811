/*
 * Reads a recorded startup failure from its file and converts it to and from JSON. Reading is all
 * or nothing: an unavailable path, a failed read, bad JSON or a bad field all give an empty
 * result, so callers can't tell these cases apart.
 */
#include "platform/startup_failure.hpp"

#include "platform/strict_json.hpp"

namespace platform {

std::optional<StartupFailure> parse_startup_failure(std::string_view bytes) {
  auto value = json::parse(bytes);
  if (!value) return std::nullopt;
  auto record = json::RecordReader::open(*value, "struct StartupFailure");
  if (!record) return std::nullopt;
  StartupFailure out;
  for (const auto& member : record->members()) {
    std::string* field = nullptr;
    if (member.key == "reason") {
      field = &out.reason;
    } else if (member.key == "at") {
      field = &out.at;
    } else if (member.key == "daemon_version") {
      field = &out.daemon_version;
    } else {
      // Unknown keys are ignored, even when repeated, because they are never claimed.
      continue;
    }
    if (!record->claim(member, member.key)) return std::nullopt;
    auto text = json::get_string(member.value);
    if (!text) return std::nullopt;
    *field = std::move(*text);
  }
  // Presence is tested through the claims rather than the text, so an empty string counts as given
  // while an absent key does not.
  if (!record->seen("reason") || !record->seen("at") || !record->seen("daemon_version")) return std::nullopt;
  return out;
}

std::optional<StartupFailure> read_startup_failure(const Environment& env, FsOps& ops) {
  auto path = startup_failure_path(env);
  if (!path) return std::nullopt;
  auto bytes = read_file(ops, *path);
  if (!bytes) return std::nullopt;
  return parse_startup_failure(*bytes);
}

nlohmann::ordered_json to_json(const StartupFailure& failure) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["reason"] = failure.reason;
  out["at"] = failure.at;
  out["daemon_version"] = failure.daemon_version;
  return out;
}

}  // namespace platform

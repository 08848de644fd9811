/*
 * Reads the discovery record, a JSON object with optional connection details, from its main
 * location or a fallback one. read_discovery picks the path, read_discovery_file loads the bytes,
 * and parse_discovery_file turns them into a record. Failures at each stage come back as nullopt
 * without a reason.
 */
#include "platform/discovery.hpp"

#include <vector>

#include "platform/strict_json.hpp"

namespace platform {
namespace {

// uds_path is stored as a path, not a string, so its text goes to uds_text and is converted after
// the loop.
std::optional<std::string>* field_for(DiscoveryFile& record, std::string_view key,
                                      std::optional<std::string>& uds_text) {
  if (key == "ws_url") return &record.ws_url;
  if (key == "token") return &record.token;
  if (key == "pipe_name") return &record.pipe_name;
  if (key == "uds_path") return &uds_text;
  return nullptr;
}

// "/a//b/./c/" and "/a/b/c" give the same list. A leading "." and ".." are kept, and the disk is
// not consulted.
std::vector<std::string> components(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& name : path) {
    const std::string text = name.string();
    if (text.empty() || (text == "." && !names.empty())) continue;
    names.push_back(text);
  }
  return names;
}

}  // namespace

std::optional<DiscoveryFile> parse_discovery_file(std::string_view bytes) {
  const auto root = json::parse(bytes);
  if (!root) return std::nullopt;
  auto reader = json::RecordReader::open(*root, "struct DiscoveryFile");
  if (!reader) return std::nullopt;

  DiscoveryFile record;
  std::optional<std::string> uds_text;
  for (const auto& member : reader->members()) {
    auto* field = field_for(record, member.key, uds_text);
    // Unknown keys are ignored whatever their value, but a known key holding, say, a number
    // rejects the whole record.
    if (field == nullptr) continue;
    if (!reader->claim(member, member.key)) return std::nullopt;
    // Null means the same as a missing key.
    if (member.value.kind == json::Kind::Null) {
      field->reset();
      continue;
    }
    if (member.value.kind != json::Kind::String) return std::nullopt;
    *field = member.value.text;
  }
  if (uds_text) record.uds_path = std::filesystem::path(*uds_text);
  return record;
}

std::optional<DiscoveryFile> read_discovery_file(const std::filesystem::path& path, FsOps& ops) {
  auto bytes = read_file(ops, path);
  if (!bytes) return std::nullopt;
  return parse_discovery_file(*bytes);
}

std::optional<DiscoveryFile> read_discovery(const Environment& env, FsOps& ops) {
  const auto local = discovery_path(env);
  if (!local) return std::nullopt;
  // The fallback is tried when the first file is missing, unreadable or malformed. A record
  // lacking some fields still counts as found.
  if (auto record = read_discovery_file(*local, ops)) return record;
  const auto roaming = fallback_discovery_path(env);
  if (!roaming || same_path(*local, *roaming)) return std::nullopt;
  return read_discovery_file(*roaming, ops);
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

}  // namespace platform

#pragma once
// A release description of the update feed: the version, optional notes and date, the raw JSON
// (for keys of our own such as `critical`) and this platform's signed download.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "manifest/semantic_version.hpp"

namespace host_updates {

// The platform entry this build reads.
inline constexpr std::string_view kPlatform = "linux-x86_64";

struct FoundUpdate {
  std::string version;  // as the feed wrote it
  manifest::SemanticVersion semantic_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  nlohmann::ordered_json raw;
  std::string url;        // HTTPS only
  std::string signature;  // Base64 of the minisign signature file
};

// True only when the raw description holds `critical` as the JSON boolean true.
bool is_critical(const FoundUpdate& update);

// Reads a description strictly (one JSON object, no key twice); refuses a version that is not
// a semantic version, a missing or non-HTTPS download address and a missing signature.
std::expected<FoundUpdate, std::string> parse_release(std::string_view text);

}  // namespace host_updates

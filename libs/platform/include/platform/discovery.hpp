#pragma once
// The discovery record the background service writes to tell its clients where it listens.
// The program only reads it, afresh for every use, and turns every failure into "none": the
// callers decide what a missing service means to them. The token is a secret: nothing here
// logs or shows it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs_ops.hpp"
#include "platform/paths.hpp"

namespace platform {

struct DiscoveryFile {
  std::optional<std::string> ws_url;
  std::optional<std::string> token;
  std::optional<std::string> pipe_name;
  std::optional<std::filesystem::path> uds_path;

  friend bool operator==(const DiscoveryFile&, const DiscoveryFile&) = default;
};

// One JSON object, nothing before or after it (no byte-order mark), whose known keys each
// appear at most once and hold a string or null. Unknown keys are skipped unexamined.
std::optional<DiscoveryFile> parse_discovery_file(std::string_view bytes);

// None when the file cannot be read or does not hold a valid record.
std::optional<DiscoveryFile> read_discovery_file(const std::filesystem::path& path,
                                                 FsOps& ops = system_fs_ops());

// The local copy, or, when it is missing or unusable, the roaming copy (unless both name the
// same file). None when neither gives a record or a folder cannot be resolved.
std::optional<DiscoveryFile> read_discovery(const Environment& env = process_environment(),
                                            FsOps& ops = system_fs_ops());

// Equal as paths: compared component by component, so doubled and trailing separators and
// "." components make no difference.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform

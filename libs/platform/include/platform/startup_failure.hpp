#pragma once
// The record the background service leaves when it fails to start. The program only reads it,
// afresh on every call, and any problem with it (absent, unreadable, half written, not the
// expected object) simply means there is no record.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/fs_ops.hpp"
#include "platform/paths.hpp"

namespace platform {

struct StartupFailure {
  std::string reason;
  std::string at;              // as the service wrote it
  std::string daemon_version;  // as the service wrote it

  friend bool operator==(const StartupFailure&, const StartupFailure&) = default;
};

// One JSON object with the three keys once each as strings; other keys are ignored.
std::optional<StartupFailure> parse_startup_failure(std::string_view bytes);

// The record at `startup_failure_path`, or nothing.
std::optional<StartupFailure> read_startup_failure(const Environment& env = process_environment(),
                                                   FsOps& ops = system_fs_ops());

// {"reason", "at", "daemon_version"} in that order, as the user interface receives it.
nlohmann::ordered_json to_json(const StartupFailure& failure);

}  // namespace platform

#pragma once
// The record of an update on trial, "app-update-recovery.json" in the settings root: written
// just before an installer runs, removed once the new version reaches its service, and read to
// decide whether one automatic rollback may still be tried.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/paths.hpp"

namespace host_updates {

struct AppUpdateRecoveryState {
  std::string from_version;
  std::string to_version;
  bool attempted = false;
  friend bool operator==(const AppUpdateRecoveryState&, const AppUpdateRecoveryState&) = default;
};

inline constexpr std::string_view kRecoveryFileName = "app-update-recovery.json";

std::expected<std::filesystem::path, std::string> recovery_record_path(const platform::Environment& env);

// {"fromVersion","toVersion","attempted"} with two-space indentation and no final newline.
std::string recovery_record_bytes(const AppUpdateRecoveryState& record);
// The record only when the text is one object holding the three keys with the right types.
std::optional<AppUpdateRecoveryState> parse_recovery_record(std::string_view text);

// None for no path, no file, an unreadable file or anything but a whole record.
std::optional<AppUpdateRecoveryState> read_recovery_record(const platform::Environment& env);
// A plain write (create or truncate, mode 0600): a record cut short by a crash reads as none.
std::expected<void, std::string> write_recovery_record(const AppUpdateRecoveryState& record,
                                                       const platform::Environment& env);
// Every failure is ignored.
void remove_recovery_record(const platform::Environment& env);

// The record when it speaks to this version (its `toVersion` is the running version and its
// `fromVersion` is not), else null.
nlohmann::ordered_json app_update_recovery_state(const platform::Environment& env,
                                                 std::string_view running_version);
// Removes the record; null.
nlohmann::ordered_json confirm_app_update_healthy(const platform::Environment& env);

}  // namespace host_updates

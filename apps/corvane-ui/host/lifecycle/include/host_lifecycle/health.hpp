#pragma once
// The health checks the lifecycle steps share: the readiness wait after a start, the process
// check of the safe-shutdown handshake, and the explanation of a start that failed.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host_lifecycle/services.hpp"
#include "platform/autostart.hpp"

namespace host_lifecycle {

inline constexpr int kReadinessChecks = 60;
// Why a wait ended early: the program is exiting.
inline constexpr std::string_view kStoppedText = "the program is exiting";
inline constexpr std::chrono::milliseconds kReadinessInterval{250};

// The answer of the repair command; `action` is "reinstall" or none here.
struct RepairOutcome {
  bool ok = false;
  std::string message;
  std::optional<std::string> action;

  friend bool operator==(const RepairOutcome&, const RepairOutcome&) = default;
};

// {"ok", "message", "action"} in that order, action null when none.
nlohmann::ordered_json to_json(const RepairOutcome& outcome);

// Probes up to 60 times, 250 ms apart, until the service runs. Only the 60th probe's failure
// is reported; otherwise the 15-second time-out.
std::expected<void, std::string> verify_daemon_ready(const platform::autostart::AutostartOptions& options,
                                                     const Services& services);

// Whether the service runs for this user, matched on the image of the executable beside the
// program, or "background-service health check failed: " and the reason.
std::expected<bool, std::string> daemon_health_check(const Services& services);

// The user-facing explanation of a failed start (`ok` is always false).
RepairOutcome start_error_message(const platform::autostart::AutostartOptions& options, std::string_view error,
                                  const Services& services);

}  // namespace host_lifecycle

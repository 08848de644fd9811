#pragma once
// Error reports the page sends about its own uncaught errors: the strict reader of the command's
// argument, the crash event a report becomes, and the per-run limit on how many are forwarded.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/crash_event.hpp"
#include "platform/strict_json.hpp"

namespace platform::crash {

enum class UiErrorMechanism { OnError, UnhandledRejection, React };

struct UiFrame {
  std::optional<std::string> function;
  std::optional<std::string> file;
  std::optional<std::uint64_t> line;
  std::optional<std::uint64_t> column;
  friend bool operator==(const UiFrame&, const UiFrame&) = default;
};

struct UiErrorReport {
  std::string kind;
  std::string message;
  UiErrorMechanism mechanism = UiErrorMechanism::OnError;
  std::vector<UiFrame> frames;  // innermost call first
  friend bool operator==(const UiErrorReport&, const UiErrorReport&) = default;
};

// An object of exactly the four keys, or an array of the four values in order; unknown and
// repeated keys are refused.
std::expected<UiErrorReport, json::Error> read_ui_error_report(const json::Value& value);

// The event a report becomes: at most 64 frames, outermost first, with only names that look like
// code; the message cut to 1024 characters; the kind when it is an identifier, else "Error".
// `event_id` and `timestamp` are left for the client to fill.
Event sanitize_ui_error_report(const UiErrorReport& report);

inline constexpr std::uint32_t kMaxUiErrorReports = 50;

// How many reports this process run has forwarded; never more than the limit, whatever the
// interleaving of callers.
class UiErrorReportLimit {
 public:
  // True when this caller may forward one more report (and it now counts).
  bool take() {
    auto seen = forwarded_.load();
    while (seen < kMaxUiErrorReports)
      if (forwarded_.compare_exchange_weak(seen, seen + 1)) return true;
    return false;
  }

 private:
  std::atomic<std::uint32_t> forwarded_{0};
};

}  // namespace platform::crash

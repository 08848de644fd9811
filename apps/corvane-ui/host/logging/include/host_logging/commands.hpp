#pragma once
// The two host commands of the UI log, as the command dispatcher calls them: with the JSON
// arguments of the page's call, answering a JSON result or the rejection text.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host_logging/ui_log.hpp"

namespace host_logging {

inline constexpr std::size_t kUiConsoleMessageLimit = 4096;
inline constexpr std::string_view kTruncatedSuffix = "\xE2\x80\xA6 [truncated]";

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

// `maxLines` (optional u32): the newest entries, at most 1000, oldest first.
CommandResult ui_logs_tail(const UiLogRing& ring, const nlohmann::json& args);

// `level` ("trace", "debug", "info", "warn" or "error") and `message` (text) from the window
// `window_label`: stored in the ring only, under the target "webview::" + label. Answers null.
CommandResult ui_console_log(UiLogRing& ring, std::string_view window_label,
                             const nlohmann::json& args, std::chrono::system_clock::time_point at);

// A message longer than the limit cut at the last character boundary at or before it, then
// "… [truncated]"; a shorter one unchanged.
std::string truncate_console_message(std::string message);

}  // namespace host_logging

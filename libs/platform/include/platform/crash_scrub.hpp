#pragma once
// What a crash report may carry out of the machine: the consent gate every event passes first,
// the hook that tags and scrubs it, and the disclosure list shown to the user.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crash_event.hpp"
#include "platform/fs_ops.hpp"
#include "platform/paths.hpp"

namespace platform::crash {

// The disclosure list of the privacy section, in order.
inline constexpr std::array<std::string_view, 5> kTelemetryDisclosure{
    "Crash stack trace (function names, file basenames, line numbers).",
    "Operating system name and version.",
    "Quillmoor Corvane version.",
    "An anonymous install identifier (random UUIDv4 generated on first launch).",
    "A coarse focused-app class (e.g. \"editor\") \u2014 never the app name.",
};

inline constexpr std::array<std::string_view, 4> kFocusedAppClasses{"editor", "browser", "terminal",
                                                                    "other"};

// "<redacted:" + 8 lower-case hex digits + ">": SipHash-1-3 (zero keys) of the path-redacted
// text's bytes and one 0xFF byte, low 32 bits. Uses the process's path rule table.
std::string redacted_digest(std::string_view text);

// The host runtime's fixed failure texts, which carry no user data and so stay readable.
bool is_known_panic_message(std::string_view text);

// Empties what may hold user data, cuts `filename` and `package` to their last path component.
void scrub_frames(std::vector<Frame>& frames);

Event scrub_crash_event(Event event);

// Sets `install_id`, then scrubs.
struct CrashEventHook {
  std::string install_id;  // the 36-character hyphenated text
  Event operator()(Event event) const;
};

// Drops every event unless "preferences.json" in the settings folder, read anew, allows crash
// reports; otherwise hands the event to the inner hook.
struct CrashConsentGate {
  UserPaths paths;
  std::optional<CrashEventHook> inner;
  FsOps* ops = &system_fs_ops();
  std::optional<Event> operator()(Event event) const;
};

}  // namespace platform::crash

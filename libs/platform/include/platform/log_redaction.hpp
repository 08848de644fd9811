#pragma once
// Secret redaction of log text: bearer tokens, authorization header values, the background
// service's own tokens and the values of sensitive keys become "<redacted>".

#include <string>
#include <string_view>

#include "platform/service_token_prefix.hpp"

namespace platform::logs {

inline constexpr std::string_view kRedactedMarker = "<redacted>";
inline constexpr std::string_view kBearerMarker = "Bearer ";
inline constexpr std::string_view kAuthorizationMarker = "Authorization: ";

// The redacted copy of a run of log text (equal to the input when nothing matched). Text that
// is not valid UTF-8 is decoded lossily first, so the result is always valid UTF-8 and a broken
// line never slips through unredacted. Stateless and safe to call from any thread.
std::string redact_line(std::string_view line);

// One pass for a prefix marker: the value after each occurrence of `marker` up to white space,
// a double quote, an apostrophe or a comma is replaced. `text` must be valid UTF-8.
std::string redact_after(std::string_view text, std::string_view marker);

}  // namespace platform::logs

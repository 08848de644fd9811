#pragma once
// Byte-level text helpers shared by the request rules and the URL checks.

#include <string>
#include <string_view>

namespace manifest::text {

// "%XX" with two hex digits becomes its byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

std::string ascii_lower(std::string_view text);

}  // namespace manifest::text

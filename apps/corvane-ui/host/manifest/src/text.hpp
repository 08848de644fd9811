#pragma once
// Byte-level text helpers shared by the request rules and the URL checks.

#include <string>
#include <string_view>

namespace manifest::text {

// Valid UTF-8 stays; each maximal invalid subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// "%XX" with two hex digits becomes its byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix);
std::string ascii_lower(std::string_view text);

}  // namespace manifest::text

#pragma once
// UTF-8 decoding shared by the redactors: they walk whole characters, and a log line that is not
// valid UTF-8 must still be redacted rather than passed through.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf8 {

inline constexpr char32_t kReplacement = U'\uFFFD';

struct Decoded {
  char32_t code_point;  // kReplacement when the sequence is invalid
  std::size_t length;   // bytes taken: the whole character, or the maximal invalid subpart (>= 1)
  bool valid;
};

// Decodes the character that starts at `at` (which must be < text.size()).
Decoded decode(std::string_view text, std::size_t at);

bool is_valid(std::string_view text);

// Replaces every maximal invalid subpart by U+FFFD, as browsers and most runtimes do.
std::string to_valid_lossy(std::string_view text);

// The Unicode White_Space property (25 code points).
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The text without Unicode white space at either end; `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// The largest prefix length <= limit that does not split a character of valid UTF-8 text.
std::size_t floor_char_boundary(std::string_view text, std::size_t limit);

void append(std::string& out, char32_t code_point);

}  // namespace platform::utf8

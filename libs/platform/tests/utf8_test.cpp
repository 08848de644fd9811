#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace platform {
namespace {

TEST(TrimWhiteSpace, TakesUnicodeWhiteSpaceFromBothEndsOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\n\r\v\f", ""},
      {"  a b  ", "a b"},
      // U+00A0, U+3000 and U+2029 around, U+2003 inside.
      {"\xC2\xA0" "a\xE2\x80\x83" "b\xE3\x80\x80\xE2\x80\xA9", "a\xE2\x80\x83" "b"},
      // Ends in a multi-byte character that is not white space.
      {" \xC3\xA9 ", "\xC3\xA9"},
      // U+200B (zero width space) is not white space.
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(utf8::trim_white_space(text), trimmed) << text;
}

}  // namespace
}  // namespace platform

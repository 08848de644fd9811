/*
 * Table-driven checks that run UTF-8 validation and white-space trimming over literal byte strings
 * and print the failing input or expected message.
 */
#include "protocol/utf8.hpp"

#include <gtest/gtest.h>

namespace protocol::utf8 {
namespace {

TEST(Utf8Validate, NamesTheFirstBadSequence) {
  // An invalid sequence counts the bytes that formed a good prefix, at least 1, while a good
  // prefix cut off by the end of input is incomplete: E2 82 then z gives 2 bytes, E2 82 alone is
  // incomplete. Indexes count bytes, so 127 + 2 + 200 puts FF at 329.
  const struct {
    std::string input;
    // Holds no value when the input must validate.
    std::optional<std::string> message;
  } cases[] = {
      {"", std::nullopt},
      {"plain ascii long enough to pass the word-at-a-time path, twice over", std::nullopt},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", std::nullopt},
      {std::string(40, 'a') + "\x80", "invalid utf-8 sequence of 1 bytes from index 40"},
      {std::string(130, 'a') + "\xC3", "incomplete utf-8 byte sequence from index 130"},
      {std::string(127, 'a') + "\xC3\xA9" + std::string(200, 'b') + "\xFF" + std::string(300, 'c'),
       "invalid utf-8 sequence of 1 bytes from index 329"},
      {std::string(256, 'a') + "\xE2\x82\xAC" + std::string(256, 'a'), std::nullopt},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\xC3", "incomplete utf-8 byte sequence from index 2"},
      {"\xE2\x82", "incomplete utf-8 byte sequence from index 0"},
      {"\xE2\x82z", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xF0\x9F\x98z", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xF5", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xFF", "invalid utf-8 sequence of 1 bytes from index 1"},
  };
  for (const auto& c : cases) {
    const auto error = validate(c.input);
    if (!c.message) {
      EXPECT_FALSE(error) << c.input;
    } else {
      // The fatal assertion leaves the test before an empty error could be dereferenced below, so
      // later rows do not run.
      ASSERT_TRUE(error) << *c.message;
      EXPECT_EQ(error->message(), *c.message);
    }
  }
}

TEST(Utf8Trim, RemovesWhiteSpaceCodePointsAtBothEnds) {
  // Literals are split before digits because a hex escape takes every hex digit that follows: \x80
  // joined to 4 would read as \x804. The space inside "4 2" must survive.
  const struct {
    std::string input;
    std::string trimmed;
  } cases[] = {
      {" \t\n\v\f\r42\r\f\v\n\t ", "42"},
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80" "4 2" "\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8", "4 2"},
      {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80" "7", "7"},
      {"\xE2\x80\x8B" "7", "\xE2\x80\x8B" "7"},  // zero-width space is not White_Space
      {"\xC3\xA9", "\xC3\xA9"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.trimmed) << c.input;
}

}  // namespace
}  // namespace protocol::utf8

/*
 * Checks how UTF-16 text becomes a 32-bit Windows build number. One test feeds whole strings to
 * build_number_from_value, another hands parse_build_number a raw buffer with the byte count a
 * read would report, and the last expects windows_build_number to give no value on Linux.
 */
#include "platform/windows_build.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(WindowsBuildNumber, ParsesOnlyAPlainDecimalNumber) {
  struct Case {
    const char* label;
    std::u16string stored;
    std::optional<std::uint32_t> build;
  };
  // Neighbouring cases differ in one respect so that a single rule decides. The 31 and 32
  // character strings hold the same number with one more leading zero, and 4294967295 and
  // 4294967296 lie on either side of the 32-bit maximum.
  const Case cases[] = {
      {"Windows 11", u"22631", 22631u},
      {"Windows 10", u"19045", 19045u},
      {"with its NUL", std::u16string(u"19045\0", 6), 19045u},
      {"several trailing NULs", std::u16string(u"19045\0\0\0", 8), 19045u},
      {"plus sign", u"+19045", 19045u},
      {"leading zeros", u"0019045", 19045u},
      {"largest", u"4294967295", 4294967295u},
      {"31 characters fit", u"0000000000000000000000000019045", 19045u},
      {"32 characters do not", u"00000000000000000000000000019045", std::nullopt},
      {"overflow", u"4294967296", std::nullopt},
      {"leading space", u" 19045", std::nullopt},
      {"trailing space", u"19045 ", std::nullopt},
      {"empty", u"", std::nullopt},
      {"sign alone", u"+", std::nullopt},
      {"minus", u"-1", std::nullopt},
      {"minus zero", u"-0", std::nullopt},
      {"two signs", u"++1", std::nullopt},
      {"inner NUL", std::u16string(u"19\0" u"045", 6), std::nullopt},
      {"full-width digits", u"\uFF11\uFF19", std::nullopt},
      {"lone surrogate", std::u16string(u"1904") + char16_t(0xD800), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(build_number_from_value(c.stored), c.build);
  }
}

TEST(WindowsBuildNumber, CountsOnlyTheUnitsTheReadReported) {
  // Counts are in bytes, two per unit: 12 covers the five digits and a NUL, 6 covers "226", and 7
  // still yields three units. Units without an initialiser are zero, so the oversized count meets
  // NULs after the digits.
  const char16_t buffer[kBuildNumberBufferUnits] = {u'2', u'2', u'6', u'3', u'1', 0};
  EXPECT_EQ(parse_build_number(buffer, 12), 22631u);
  EXPECT_EQ(parse_build_number(buffer, 6), 226u);
  EXPECT_EQ(parse_build_number(buffer, 7), 226u) << "an odd byte count is rounded down";
  EXPECT_EQ(parse_build_number(buffer, 0), std::nullopt);
  EXPECT_EQ(parse_build_number(buffer, 1000), 22631u) << "never more than the buffer";
}

TEST(WindowsBuildNumber, LinuxHasNone) { EXPECT_EQ(windows_build_number(), std::nullopt); }

}  // namespace
}  // namespace platform

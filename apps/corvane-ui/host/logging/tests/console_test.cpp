/*
 * Checks ui_console_log from its JSON arguments to what the ring holds afterwards. A table of
 * cases drives one parameterised test, in which each case names either the entry expected in the
 * ring or the exact rejection text. A separate test covers the window label.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "host_logging/commands.hpp"

namespace host_logging {
namespace {

using platform::log::Level;
using Clock = std::chrono::system_clock;

// A fixed time with a non-zero millisecond part, so an entry rounded to whole seconds would not
// match.
const Clock::time_point kAt{std::chrono::milliseconds(1'700'000'000'123)};

struct ConsoleCase {
  const char* name;
  nlohmann::json args;
  std::optional<UiLogEntry> stored;  // nothing: refused with `error`
  std::string error;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class UiConsoleLog : public testing::TestWithParam<ConsoleCase> {};

// Each case gets a fresh ring, so the held entries come from this one call. A success must answer
// JSON null and leave exactly one entry; a refusal must leave the ring empty, which shows that
// validation ends before anything is stored.
TEST_P(UiConsoleLog, StoresOrRefuses) {
  UiLogRing ring;
  const auto answer = ui_console_log(ring, "main", GetParam().args, kAt);
  const auto held = ring.newest(kUiLogCapacity);
  if (GetParam().stored) {
    // ASSERT rather than EXPECT, because the next line dereferences the answer, which is only
    // valid when it holds a value. The size check below guards held[0] in the same way.
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_TRUE(answer->is_null());
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], *GetParam().stored);
  } else {
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), GetParam().error);
    EXPECT_TRUE(held.empty());
  }
}

// Builds the expected entry for the time and the "main" label that the parameterised test passes
// in, so a case states only its level and message.
UiLogEntry stored(Level level, std::string message) {
  return UiLogEntry{1'700'000'000'123, level, "webview::main", std::move(message)};
}

const std::string kLevelError =
    "invalid args `level` for command `ui_console_log`: unknown variant `%s`, expected one of "
    "`trace`, `debug`, `info`, `warn`, `error`";

// Puts the refused word in place of the "%s" marker by plain text replacement; no printf
// formatting is involved.
std::string level_error(const std::string& given) {
  std::string text = kLevelError;
  text.replace(text.find("%s"), 2, given);
  return text;
}

// Exactly the limit, so it must come back unchanged, while one more byte triggers the cut and the
// suffix.
const std::string k4096(4096, 'a');
// 4094 bytes, then a three-byte character over bytes 4095 to 4097.
const std::string kStraddling = std::string(4094, 'a') + "\xE2\x82\xAC" + "tail";

// In RedactedAfterTheCut, 4086 letters and " Bearer " make 4094 bytes, so only "ab" of the token
// survives the cut at 4096. The suffix follows it without a space, so the ellipsis is redacted
// along with the token and only " [truncated]" remains. The last argument names each test after
// its case; GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Args, UiConsoleLog,
    testing::Values(
        ConsoleCase{"Warn", {{"level", "warn"}, {"message", "x"}}, stored(Level::Warn, "x"), ""},
        ConsoleCase{"Trace", {{"level", "trace"}, {"message", ""}}, stored(Level::Trace, ""), ""},
        ConsoleCase{"Exactly4096", {{"level", "error"}, {"message", k4096}},
                    stored(Level::Error, k4096), ""},
        ConsoleCase{"Over4096", {{"level", "error"}, {"message", k4096 + "b"}},
                    stored(Level::Error, k4096 + "\xE2\x80\xA6 [truncated]"), ""},
        ConsoleCase{"CutBeforeAStraddlingCharacter", {{"level", "info"}, {"message", kStraddling}},
                    stored(Level::Info, std::string(4094, 'a') + "\xE2\x80\xA6 [truncated]"), ""},
        // The cut comes first, so a secret across it is redacted as far as it remains.
        ConsoleCase{"RedactedAfterTheCut",
                    {{"level", "warn"}, {"message", std::string(4086, 'a') + " Bearer abcdefghij"}},
                    stored(Level::Warn, std::string(4086, 'a') + " Bearer <redacted> [truncated]"), ""},
        ConsoleCase{"PathsRedacted", {{"level", "warn"}, {"message", "at file:///home/bob/app.js"}},
                    stored(Level::Warn, "at file:///home/<user>/app.js"), ""},
        ConsoleCase{"Warning", {{"level", "warning"}, {"message", "x"}}, std::nullopt, level_error("warning")},
        ConsoleCase{"UpperCase", {{"level", "WARN"}, {"message", "x"}}, std::nullopt, level_error("WARN")},
        ConsoleCase{"LevelNotText", {{"level", 3}, {"message", "x"}}, std::nullopt,
                    "invalid args `level` for command `ui_console_log`: invalid type: integer `3`, "
                    "expected enum UiLogLevel"},
        ConsoleCase{"MissingLevel", {{"message", "x"}}, std::nullopt,
                    "command ui_console_log missing required key level"},
        ConsoleCase{"MissingMessage", {{"level", "info"}}, std::nullopt,
                    "command ui_console_log missing required key message"},
        ConsoleCase{"MessageNotText", {{"level", "info"}, {"message", true}}, std::nullopt,
                    "invalid args `message` for command `ui_console_log`: invalid type: boolean "
                    "`true`, expected a string"}),
    [](const testing::TestParamInfo<ConsoleCase>& param_info) { return std::string(param_info.param.name); });

// Uses a label other than "main", so a target with a fixed window name would fail here.
TEST(UiConsoleLog, TargetNamesTheCallingWindow) {
  UiLogRing ring;
  ASSERT_TRUE(ui_console_log(ring, "typing-speed-widget", {{"level", "info"}, {"message", "m"}}, kAt));
  // at(0) throws on an empty result, which fails the test instead of reading past the end.
  EXPECT_EQ(ring.newest(1).at(0).target, "webview::typing-speed-widget");
}

}  // namespace
}  // namespace host_logging

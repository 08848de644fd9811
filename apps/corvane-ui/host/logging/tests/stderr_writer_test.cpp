/*
 * Tests the two halves of writing a log line to standard error. format_line turns time, level,
 * target and text into one line, coloured if colour_enabled allows it, and leaves secrets in the
 * text. RedactingWriter then removes them and pushes the bytes through a write function that may
 * stop short or fail. ScriptedStderr plays that function, so each outcome can be planned.
 */
#include "host_logging/stderr_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>

namespace host_logging {
namespace {

using platform::log::Level;
using Clock = std::chrono::system_clock;

// 2024-12-19T03:04:05.000678Z
const Clock::time_point kAt{std::chrono::microseconds(1'734'577'445'000'678)};

TEST(FormatLine, PlainLayout) {
  EXPECT_EQ(format_line(kAt, Level::Info, "corvane_ui_lib::tray::runtime", "tray ready n=1", false),
            "2024-12-19T03:04:05.000678Z  INFO corvane_ui_lib::tray::runtime: tray ready n=1\n");
  EXPECT_EQ(format_line(kAt, Level::Error, "t", "m", false), "2024-12-19T03:04:05.000678Z ERROR t: m\n");
}

// Time and target are dimmed and the padded level is yellow, each closed by a reset, so the
// message follows without codes. `token=abc` survives because redaction belongs to the writer.
TEST(FormatLine, ColouredLayoutLeavesTheTextAlone) {
  EXPECT_EQ(format_line(kAt, Level::Warn, "t", "token=abc", true),
            "\x1b[2m2024-12-19T03:04:05.000678Z\x1b[0m \x1b[33m WARN\x1b[0m \x1b[2mt:\x1b[0m token=abc\n");
}

// One microsecond before 1970 must round down to the previous second with a fraction of .999999;
// truncating toward zero would give a wrong second.
TEST(FormatLine, TimeBefore1970) {
  EXPECT_EQ(format_line(Clock::time_point(std::chrono::microseconds(-1)), Level::Info, "t", "m", false),
            "1969-12-31T23:59:59.999999Z  INFO t: m\n");
}

// Only emptiness counts, not the value, so "0" turns colour off just as "1" does.
TEST(ColourEnabled, OnlyANonEmptyTextTurnsColourOff) {
  EXPECT_TRUE(colour_enabled(std::nullopt));
  EXPECT_TRUE(colour_enabled(""));
  EXPECT_TRUE(colour_enabled("\xFF"));  // not Unicode: as if unset
  EXPECT_FALSE(colour_enabled("1"));
  EXPECT_FALSE(colour_enabled("0"));
}

// A scripted standard error: each call takes the next planned outcome (a byte count, or -errno).
struct ScriptedStderr {
  // Once the plan is used up, every further call accepts all it is given.
  std::deque<ssize_t> plan;
  std::string written;
  int calls = 0;

  RedactingWriter::WriteFn fn() {
    return [this](const char* data, std::size_t size) -> ssize_t {
      ++calls;
      ssize_t step = static_cast<ssize_t>(size);
      if (!plan.empty()) {
        // Caps a planned count at the bytes offered, so 100 against 9 remaining gives 9; a
        // negative step passes through unchanged.
        step = std::min(plan.front(), step);
        plan.pop_front();
      }
      // Follows the convention of POSIX write: -1 as the result and the cause in errno.
      if (step < 0) {
        errno = static_cast<int>(-step);
        return -1;
      }
      written.append(data, static_cast<std::size_t>(step));
      return step;
    };
  }
};

TEST(RedactingWriter, RedactsBeforeWriting) {
  ScriptedStderr err;
  RedactingWriter writer(err.fn());
  EXPECT_TRUE(writer.write("GET /x Authorization: Bearer abc\n"));
  EXPECT_EQ(err.written, "GET /x Authorization: <redacted> <redacted>\n");
}

// 0xC3 opens a two-byte sequence that '(' cannot complete. It becomes U+FFFD, the '(' is kept, and
// the token after it is still found and redacted.
TEST(RedactingWriter, BrokenUtf8IsRedactedNotPassedThrough) {
  ScriptedStderr err;
  RedactingWriter writer(err.fn());
  EXPECT_TRUE(writer.write("\xC3(token=abc\n"));
  EXPECT_EQ(err.written, "\xEF\xBF\xBD(token=<redacted>\n");
}

// Of the 12 bytes, the first call is interrupted, the second takes "hel", the third is interrupted
// and the fourth takes the remaining 9. Nothing is lost or written twice.
TEST(RedactingWriter, RetriesInterruptedAndPartialWrites) {
  ScriptedStderr err;
  err.plan = {-EINTR, 3, -EINTR, 100};
  RedactingWriter writer(err.fn());
  EXPECT_TRUE(writer.write("hello world\n"));
  EXPECT_EQ(err.written, "hello world\n");
  EXPECT_EQ(err.calls, 4);
}

// After "he" is taken, the second outcome ends the write at once. A result of zero must count as
// failure, since retrying it could loop forever; EAGAIN, unlike EINTR, is not retried.
TEST(RedactingWriter, NoProgressOrOtherErrorFails) {
  for (ssize_t outcome : {ssize_t{0}, ssize_t{-EIO}, ssize_t{-EAGAIN}}) {
    ScriptedStderr err;
    err.plan = {2, outcome};
    RedactingWriter writer(err.fn());
    EXPECT_FALSE(writer.write("hello\n")) << outcome;
    EXPECT_EQ(err.written, "he");
    EXPECT_EQ(err.calls, 2);
  }
}

}  // namespace
}  // namespace host_logging

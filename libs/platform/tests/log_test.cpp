/*
 * Checks logging from the call to the output: which events pass, how fields are formatted and
 * where the text ends up. An empty dispatcher selects the default writer, whose output is caught
 * by redirecting standard error. The dispatcher is state shared by the process, so the tests set
 * it first and clear it afterwards.
 */
#include "platform/log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace platform::log {
namespace {

// Standard error of this process, captured into a temporary file while it lives.
class CapturedStderr {
 public:
  CapturedStderr() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    // Anything still buffered must go to the real standard error before the descriptor is
    // switched.
    std::fflush(stderr);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~CapturedStderr() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    // Restoring first flushes the last output into the file and lets later failure messages reach
    // the terminal.
    restore();
    std::string out;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
  }

 private:
  void restore() {
    // A negative value means already restored, so the destructor can follow text() without closing
    // the descriptor twice.
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

TEST(DefaultWriter, WritesInfoAndAboveWithSecretsRedacted) {
  set_dispatcher({});
  CapturedStderr err;
  debug("corvane_ui_lib", "not shown");
  warn("corvane_ui_lib::ipc", "sent", {{"authorization", "Bearer abc"}, field("attempt", 3)});
  EXPECT_EQ(err.text(), "WARN corvane_ui_lib::ipc: sent authorization=\"Bearer <redacted>\" attempt=3\n");
  EXPECT_TRUE(enabled(Level::Info, "x"));
  EXPECT_FALSE(enabled(Level::Debug, "x"));
}

TEST(Dispatcher, TheCheckDecidesWhatArrives) {
  std::vector<std::string> seen;
  set_dispatcher([&](const Event& e) { seen.push_back(std::string(e.target) + " " + event_text(e)); },
                 [](Level level, std::string_view target) {
                   // The debug event passes by its target and the error by its level; the info
                   // event meets neither condition.
                   return level >= Level::Warn || target == "chatty";
                 });
  info("quiet", "dropped");
  debug("chatty", "kept");
  error("quiet", "kept too");
  EXPECT_FALSE(enabled(Level::Info, "quiet"));
  // Drops the callback that holds a reference to the local vector.
  set_dispatcher({});
  EXPECT_EQ(seen, (std::vector<std::string>{"chatty kept", "quiet kept too"}));
}

TEST(DebugQuoted, EscapesLikeADebugForm) {
  EXPECT_EQ(debug_quoted("a\"b\\c\n\t\r\x1b\x7f" "\xC3\xA9"), R"("a\"b\\c\n\t\r\u{1b}\u{7f}é")");
}

TEST(Field, NumbersAndBooleansStandAsTheyAre) {
  EXPECT_EQ(field("n", -42).value, "-42");
  EXPECT_EQ(field("x", 0.25).value, "0.25");
  EXPECT_EQ(field("x", 3.0).value, "3.0");
  EXPECT_EQ(field("b", false).value, "false");
  EXPECT_TRUE(field("n", 1u).verbatim);
}

}  // namespace
}  // namespace platform::log

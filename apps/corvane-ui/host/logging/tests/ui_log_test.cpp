/*
 * Tests the ring of recent log entries shown to the user interface, and the ways in and out of it.
 * Entries arrive directly, through ui_log_push from several threads, or from an event that
 * ui_log_on_event turns into redacted text. ui_logs_tail checks its JSON arguments and answers
 * with the newest entries, oldest first, or an error text. Most ring tests append numbered entries
 * and compare the message numbers that come back.
 */
#include "host_logging/ui_log.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <thread>

#include "host_logging/commands.hpp"

namespace host_logging {
namespace {

using platform::log::Level;
using Clock = std::chrono::system_clock;

// The number serves as both time and message, so a message such as "m7" tells which append it came
// from.
UiLogEntry entry(int n) {
  return UiLogEntry{static_cast<std::uint64_t>(n), Level::Info, "t", "m" + std::to_string(n)};
}

std::vector<std::string> messages(const nlohmann::ordered_json& answer) {
  std::vector<std::string> out;
  for (const auto& e : answer) out.push_back(e.at("message").get<std::string>());
  return out;
}

// Both ends are included: numbered(2, 4) gives m2, m3, m4.
std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("m" + std::to_string(i));
  return out;
}

TEST(UiLogRing, KeepsTheNewestThousandOldestFirst) {
  UiLogRing ring;
  for (int i = 1; i <= 1001; ++i) ring.append(entry(i));
  const auto answer = ui_logs_tail(ring, nlohmann::json::object());
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(messages(*answer), numbered(2, 1001));
}

// 2500 appends go round the 1000 slots two and a half times, so the newest entry sits mid-storage
// and the order must not depend on slot position.
TEST(UiLogRing, WrapsAroundManyTimes) {
  UiLogRing ring;
  for (int i = 1; i <= 2500; ++i) ring.append(entry(i));
  const auto answer = ui_logs_tail(ring, nlohmann::json{{"maxLines", 3}});
  EXPECT_EQ(messages(*answer), numbered(2498, 2500));
}

// Four threads of 250 pushes fill the ring's 1000 places exactly. More pushes would drop old
// entries and make the count below fail without any fault in locking.
TEST(UiLogRing, ConcurrentPushesLoseNothingAndKeepEachThreadsOrder) {
  UiLogRing ring;
  constexpr int kThreads = 4;
  constexpr int kEach = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ring, t] {
      for (int i = 0; i < kEach; ++i) {
        ui_log_push(ring, UiLogEntry{0, Level::Info, std::to_string(t), std::to_string(i)});
      }
    });
  }
  // All writers must finish before the ring is read, or the count could fall short.
  for (auto& thread : threads) thread.join();
  const auto held = ring.newest(kUiLogCapacity);
  ASSERT_EQ(held.size(), static_cast<std::size_t>(kThreads * kEach));
  // Holds the next message number due from each thread. Threads may interleave freely, but each
  // one's numbers must rise from 0 without a gap.
  std::vector<int> next(kThreads, 0);
  for (const UiLogEntry& e : held) {
    const int t = std::stoi(e.target);
    EXPECT_EQ(e.message, std::to_string(next[t]++));
  }
}

// In `messages`, an empty list is a valid answer with no lines, while no list at all means a
// refusal.
struct TailCase {
  const char* name;
  nlohmann::json args;
  std::optional<std::vector<std::string>> messages;  // nothing: refused with `error`
  std::string error;
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class UiLogsTail : public testing::TestWithParam<TailCase> {};

TEST_P(UiLogsTail, AnswersOrRefuses) {
  UiLogRing ring;
  // 1200 entries overfill the ring, so m201 to m1200 remain and a full answer starts at 201.
  for (int i = 1; i <= 1200; ++i) ring.append(entry(i));
  const auto answer = ui_logs_tail(ring, GetParam().args);
  if (GetParam().messages) {
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(messages(*answer), *GetParam().messages);
  } else {
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), GetParam().error);
  }
}

// Absent or null arguments and a null maxLines all ask for everything. The limit must fit an
// unsigned 32-bit integer: 4294967295 is accepted and yields the 1000 held, 4294967296 is refused.
// Zero spells out its empty vector because a bare {} would make an empty optional, which means
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Args, UiLogsTail,
    testing::Values(
        TailCase{"Absent", nlohmann::json::object(), numbered(201, 1200), ""},
        TailCase{"NullArguments", nullptr, numbered(201, 1200), ""},
        TailCase{"NullMaxLines", {{"maxLines", nullptr}}, numbered(201, 1200), ""},
        TailCase{"Zero", {{"maxLines", 0}}, std::vector<std::string>{}, ""},
        TailCase{"Three", {{"maxLines", 3}}, numbered(1198, 1200), ""},
        TailCase{"AboveCapacity", {{"maxLines", 5000}}, numbered(201, 1200), ""},
        TailCase{"LargestU32", {{"maxLines", 4294967295u}}, numbered(201, 1200), ""},
        TailCase{"Negative", {{"maxLines", -1}}, std::nullopt,
                 "invalid args `maxLines` for command `ui_logs_tail`: invalid value: integer `-1`, "
                 "expected u32"},
        TailCase{"TooLarge", {{"maxLines", 4294967296u}}, std::nullopt,
                 "invalid args `maxLines` for command `ui_logs_tail`: invalid value: integer "
                 "`4294967296`, expected u32"},
        TailCase{"Fraction", {{"maxLines", 1.5}}, std::nullopt,
                 "invalid args `maxLines` for command `ui_logs_tail`: invalid type: floating point "
                 "`1.5`, expected u32"},
        TailCase{"Text", {{"maxLines", "3"}}, std::nullopt,
                 "invalid args `maxLines` for command `ui_logs_tail`: invalid type: string \"3\", "
                 "expected u32"}),
    [](const testing::TestParamInfo<TailCase>& param_info) { return std::string(param_info.param.name); });

// Comparing the dumped text, not the JSON value, fixes the order of the keys as well.
TEST(UiLogEntry, JsonHasTheFourKeysInOrder) {
  const UiLogEntry e{1734567890123, Level::Warn, "corvane_ui_lib::tray::runtime", "x"};
  EXPECT_EQ(to_json(e).dump(),
            R"({"timestamp_ms":1734567890123,"level":"warn","target":"corvane_ui_lib::tray::runtime","message":"x"})");
}

// 1,500,999 microseconds is 1500.999 ms and loses its fraction. A negative time gives 0, since the
// unsigned result would otherwise wrap to a huge number.
TEST(UnixMillis, TruncatesAndClampsBefore1970) {
  EXPECT_EQ(unix_millis(Clock::time_point(std::chrono::microseconds(1'500'999))), 1500u);
  EXPECT_EQ(unix_millis(Clock::time_point(std::chrono::milliseconds(-5))), 0u);
}

struct EventCase {
  const char* name;
  std::string message;
  std::vector<platform::log::Field> fields;
  std::string stored;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class UiLogOnEvent : public testing::TestWithParam<EventCase> {};

// The event is stored at 42 ms, and the whole entry is compared, so time, level and target must
// pass through unchanged while the text is rewritten.
TEST_P(UiLogOnEvent, StoresTheEventText) {
  UiLogRing ring;
  const platform::log::Event event{Level::Warn, "corvane_ui_lib::ipc", GetParam().message,
                                   GetParam().fields};
  ui_log_on_event(ring, event, Clock::time_point(std::chrono::milliseconds(42)));
  const auto held = ring.newest(1);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0], (UiLogEntry{42, Level::Warn, "corvane_ui_lib::ipc", GetParam().stored}));
}

// Fields follow the message as name=value, with text quoted and escaped, and numbers and booleans
// bare. A field named "message" supplies the message itself: `"quoted"` is quoted and escaped,
// then loses the outer pair, which leaves the backslashes. Marked verbatim by its third member, it
// is kept as it is. Redaction also reaches into a JSON body inside a field and leaves its harmless
// members, such as n, in place.
INSTANTIATE_TEST_SUITE_P(
    Events, UiLogOnEvent,
    testing::Values(
        EventCase{"MessageAndTwoFields", "connect failed",
                  {platform::log::field("attempt", 2), {"pipe", "x"}},
                  R"(connect failed attempt=2 pipe="x")"},
        EventCase{"TextFieldsAreEscaped", "m", {{"error", "say \"hi\"\n"}}, R"(m error="say \"hi\"\n")"},
        EventCase{"BooleanAndFloat", "m", {platform::log::field("ok", true), platform::log::field("s", 2.0)},
                  "m ok=true s=2.0"},
        EventCase{"MessageFieldLosesOnePairOfQuotes", "", {{"message", "\"quoted\""}}, R"(\"quoted\")"},
        EventCase{"VerbatimMessageStartingWithQuoteKeepsIt", "", {{"message", "\"open", true}},
                  "\"open"},
        EventCase{"BearerTokenRedacted", "sent Bearer abc.def to the service", {},
                  "sent Bearer <redacted> to the service"},
        EventCase{"TokenFieldRedacted", "handshake", {{"token", "qcv1_secret"}},
                  R"(handshake token="<redacted>")"},
        EventCase{"JsonBodyFieldRedacted", "bad answer", {{"body", R"({"refreshToken":"abc","n":1})"}},
                  R"(bad answer body="{\"refreshToken\":\"<redacted>\",\"n\":1}")"},
        EventCase{"HomePathRedacted", "could not read /home/alice/.config/x", {},
                  "could not read /home/<user>/.config/x"}),
    [](const testing::TestParamInfo<EventCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace host_logging

/*
 * Checks how lifecycle records are turned into JSON, stored and kept from overwriting each other.
 * A record has two forms: the indented one replaces the status file at each write, and the compact
 * one becomes a line of the history, which is trimmed once it grows too long. The first tests use
 * the pure functions, the later ones write real files in an Install, at last from several threads.
 */
#include "host_lifecycle/records.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "lifecycle_fixture.hpp"

namespace host_lifecycle {
namespace {

using platform::testing::read_file;
using platform::testing::write_file;
using testing::Install;

// Both ends are included, so lines(52, 100) gives 49 lines.
std::string lines(int from, int to, const char* end = "\n") {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

TEST(LifecycleRecord, PrettyAndCompactFormsKeepTheKeyOrderAndANullDetail) {
  const LifecycleRecord bare{LifecycleOperation::Restart, "preparing", std::nullopt, 1766000000};
  EXPECT_EQ(pretty_record(bare),
            "{\n  \"operation\": \"restart\",\n  \"phase\": \"preparing\",\n  \"detail\": null,\n"
            "  \"unixTimestamp\": 1766000000\n}");
  EXPECT_EQ(compact_record(bare),
            R"({"operation":"restart","phase":"preparing","detail":null,"unixTimestamp":1766000000})");
  // Quotes and line feeds are escaped, which keeps a history record on one line, while the two
  // UTF-8 bytes of the accented letter pass through unchanged.
  const LifecycleRecord detailed{LifecycleOperation::Repair, "refused", "say \"no\"\n\xC3\xA9", 0};
  EXPECT_EQ(compact_record(detailed),
            "{\"operation\":\"repair\",\"phase\":\"refused\",\"detail\":\"say \\\"no\\\"\\n\xC3\xA9\",\"unixTimestamp\":0}");
  EXPECT_EQ(operation_text(LifecycleOperation::Update), "update");
  EXPECT_EQ(operation_text(LifecycleOperation::Uninstall), "uninstall");
}

TEST(LifecycleRecord, TimestampsAreWholeSecondsAndNeverBefore1970) {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  // The 999 milliseconds are cut off, not rounded up.
  EXPECT_EQ(unix_seconds(system_clock::time_point(milliseconds(1766000000999))), 1766000000u);
  // A time before 1970 becomes 0; converted to an unsigned number directly, it would turn into a
  // huge one.
  EXPECT_EQ(unix_seconds(system_clock::time_point(milliseconds(-1500))), 0u);
  EXPECT_EQ(unix_seconds(system_clock::time_point(milliseconds(0))), 0u);
}

TEST(LifecycleHistory, IsCutToTheLastFiftyOnlyOncePastAHundredLines) {
  struct Case {
    const char* label;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"empty", "", "new\n"},
      {"99 lines grow to 100", lines(1, 99), lines(1, 99) + "new\n"},
      {"100 lines and one more keep the last 50 of 101", lines(1, 100), lines(52, 100) + "new\n"},
      {"CRLF kept below the limit", lines(1, 3, "\r\n"), lines(1, 3, "\r\n") + "new\n"},
      {"CRLF dropped at the cut", lines(1, 100, "\r\n"), lines(52, 100) + "new\n"},
      {"a last line without a line feed", "a", "anew\n"},
      {"empty lines count", std::string(100, '\n'), std::string(49, '\n') + "new\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(next_history(c.before, "new"), c.after) << c.label;
}

TEST(WriteLifecycleRecord, WritesBothFilesAndSkipsOnlyHistoryLinesThatDoNotParse) {
  Install install;
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1766000000));
  write_lifecycle_record(LifecycleOperation::Restart, "preparing", std::nullopt, install.env, at);
  write_lifecycle_record(LifecycleOperation::Restart, "refused", "1 active firmware install(s), 0 offline update(s)",
                         install.env, at);
  // The second write has replaced the first here, while the history below holds both. The status
  // file ends without a line feed.
  EXPECT_EQ(read_file(install.config / "last-lifecycle-status.json"),
            "{\n  \"operation\": \"restart\",\n  \"phase\": \"refused\",\n"
            "  \"detail\": \"1 active firmware install(s), 0 offline update(s)\",\n  \"unixTimestamp\": 1766000000\n}");
  EXPECT_EQ(install.history(),
            "{\"operation\":\"restart\",\"phase\":\"preparing\",\"detail\":null,\"unixTimestamp\":1766000000}\n"
            "{\"operation\":\"restart\",\"phase\":\"refused\",\"detail\":\"1 active firmware install(s), 0 offline "
            "update(s)\",\"unixTimestamp\":1766000000}\n");

  // Of these six lines only the first and the last survive. The others are plain text, a string
  // with invalid UTF-8, a truncated object and an empty line. A surviving line needs to be valid
  // JSON but not a full record; it loses its carriage return, and the last one gains the line feed
  // it lacked.
  write_file(install.config / "lifecycle-history.jsonl",
             "{\"phase\":\"a\"}\r\nold\xFF\n{\"phase\":\"b\xFF\"}\n{\"phase\":\n\n{\"phase\":\"c\"}");
  write_lifecycle_record(LifecycleOperation::Update, "x", std::nullopt, install.env, at);
  EXPECT_EQ(install.history(),
            "{\"phase\":\"a\"}\n{\"phase\":\"c\"}\n"
            "{\"operation\":\"update\",\"phase\":\"x\",\"detail\":null,\"unixTimestamp\":1766000000}\n");

  // Without folders nothing is written, and nothing fails.
  testing::FakeEnvironment nobody;
  write_lifecycle_record(LifecycleOperation::Update, "x", std::nullopt, nobody, at);
}

// Eight writers with ten records each make 80 lines, below the limit of 100, so trimming can't
// explain a missing one.
TEST(WriteLifecycleRecord, WritersAtOnceLoseNoRecord) {
  Install install;
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1766000000));
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 10; ++i)
        write_lifecycle_record(LifecycleOperation::Restart, std::to_string(w) + "." + std::to_string(i), std::nullopt,
                               install.env, at);
    });
  // The history may be read only after all writers have ended.
  for (auto& writer : writers) writer.join();
  // The order among threads isn't fixed, so the phases are compared as a set.
  std::set<std::string> phases;
  std::istringstream history(install.history());
  // A line mixed from two writes would fail to parse and throw here.
  for (std::string line; std::getline(history, line);) phases.insert(nlohmann::json::parse(line).at("phase"));
  std::set<std::string> expected;
  for (int w = 0; w < 8; ++w)
    for (int i = 0; i < 10; ++i) expected.insert(std::to_string(w) + "." + std::to_string(i));
  EXPECT_EQ(phases, expected);
  // Which writer came last is unknown, so the status file is only required to be complete JSON.
  EXPECT_TRUE(nlohmann::json::accept(read_file(install.config / "last-lifecycle-status.json")));
}

TEST(LifecycleLock, IsOneMutexThatHoldersTakeInTurn) {
  EXPECT_EQ(&lifecycle_lock(), &lifecycle_lock());
  std::unique_lock held(lifecycle_lock());
  bool entered = false;
  std::thread waiter([&] {
    std::lock_guard second(lifecycle_lock());
    entered = true;
  });
  // The waiter can set the flag only while it holds the mutex, which is still held here, so
  // reading the plain bool is no data race.
  EXPECT_FALSE(entered);
  // Must come before the join, or both threads would wait for each other forever.
  held.unlock();
  waiter.join();
  EXPECT_TRUE(entered);
}

}  // namespace
}  // namespace host_lifecycle

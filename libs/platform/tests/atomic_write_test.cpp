/*
 * Tests atomic file replacement through its visible results: the target's content, the names left
 * in the directory, and the calls recorded by a scripted set of file operations. The scripted
 * tests inject errors at a chosen step to check cleanup and retries. The last test uses real
 * processes, some of them killed at random moments, and checks that a reader always sees one
 * complete version.
 */
#include "platform/atomic_write.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <random>
#include <set>

#include "scratch_dir.hpp"
#include "scripted_fs_ops.hpp"

namespace platform {
namespace {

using testing::ScratchDir;
using testing::ScriptedFsOps;

// Looks for the ".tmp." marker that temporary names carry between the target's name and the
// process number.
bool has_temporary_files(const std::filesystem::path& dir) {
  for (const auto& name : testing::names_in(dir))
    if (name.find(".tmp.") != std::string::npos) return true;
  return false;
}

TEST(WriteAtomically, ReplacesOrCreatesTheTargetAndLeavesNoTemporaryFile) {
  struct Case {
    const char* label;
    std::optional<std::string> before;
    std::string bytes;
  };
  // The last row passes an explicit length of 6, because its text contains a NUL that would
  // otherwise end the string after one byte.
  const Case cases[] = {
      {"replaces an existing file", "{\"old\":true,\"longer\":\"than the new content\"}", "{\"new\":1}"},
      {"creates a missing file", std::nullopt, "fresh"},
      {"writes an empty file", "old", ""},
      {"keeps every byte", std::nullopt, std::string("a\0b\r\n\xff", 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    const auto target = scratch / "settings.json";
    if (c.before) testing::write_file(target, *c.before);
    ASSERT_TRUE(write_atomically(target, c.bytes).has_value());
    EXPECT_EQ(testing::read_file(target), c.bytes);
    EXPECT_EQ(testing::names_in(scratch.path()), std::vector<std::string>{"settings.json"});
    // The mode is checked only where the write created the file; for a replaced file this test
    // makes no claim about permissions.
    if (!c.before) {
      EXPECT_EQ(testing::mode_of(target), 0600u);
    }
  }
}

// The second example uses the largest 64-bit value, to show that the sequence is printed unsigned
// and in full.
TEST(WriteAtomically, NamesTemporaryFilesAfterTheTargetProcessAndSequence) {
  EXPECT_EQ(temporary_path_for("/d/settings.json", 4242, 0), "/d/settings.json.tmp.4242.0");
  EXPECT_EQ(temporary_path_for("install-id", 7, 18446744073709551615ull), "install-id.tmp.7.18446744073709551615");
}

// The sequence numbers of the temporary names tried, in order.
std::vector<unsigned long long> tried_sequences(const ScriptedFsOps& ops, const std::string& prefix) {
  std::vector<unsigned long long> sequences;
  for (const auto& [path, mode] : ops.opens) {
    // Only exclusive creations are attempts at a temporary name; opens in other modes would
    // distort the count.
    if (mode != OpenMode::CreateNew) continue;
    const auto name = path.filename().string();
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    sequences.push_back(std::stoull(name.substr(prefix.size())));
  }
  return sequences;
}

TEST(WriteAtomically, SkipsTakenTemporaryNamesUpToTheNinth) {
  // The values surround the limit of nine attempts. With 8 names taken, the ninth attempt
  // succeeds; with 9 taken, all nine fail, no tenth is made, and the EEXIST error is returned.
  for (int taken : {0, 1, 8, 9}) {
    SCOPED_TRACE(taken);
    ScratchDir scratch;
    const auto target = scratch / "settings.json";
    testing::write_file(target, "old");
    ScriptedFsOps ops;
    // A fixed process number makes the name prefix predictable, so the rest of each name can be
    // parsed as the sequence.
    ops.pid = 4242;
    int refused = 0;
    ops.on_open = [&](const std::filesystem::path&, OpenMode mode) -> std::optional<IoError> {
      if (mode == OpenMode::CreateNew && refused < taken) {
        ++refused;
        return IoError::from_os(EEXIST);
      }
      return std::nullopt;
    };
    const auto result = write_atomically(target, "new", ops);
    const auto sequences = tried_sequences(ops, "settings.json.tmp.4242.");
    ASSERT_EQ(sequences.size(), static_cast<std::size_t>(std::min(taken + 1, 9)));
    // Only the step between attempts is checked. The starting number is left open, so the test
    // does not depend on earlier writes.
    for (std::size_t i = 1; i < sequences.size(); ++i) EXPECT_EQ(sequences[i], sequences[i - 1] + 1);
    if (taken < 9) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(testing::read_file(target), "new");
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), IoError::from_os(EEXIST));
      EXPECT_TRUE(ops.renames.empty());
      EXPECT_EQ(testing::read_file(target), "old");
    }
    EXPECT_FALSE(has_temporary_files(scratch.path()));
  }
}

TEST(WriteAtomically, APathThatNamesNoFileIsRefusedBeforeAnythingIsOpened) {
  ScratchDir scratch;
  // Neither path ends in a usable file name: the root has none, and the other ends in "..".
  for (const auto& target : {std::filesystem::path("/"), scratch.path() / "sub" / ".."}) {
    SCOPED_TRACE(target.string());
    ScriptedFsOps ops;
    const auto written = write_atomically(target, "x", ops);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(written.error().text(), target.string() + " names no file");
    // No open was attempted, so the refusal comes before a temporary file could exist.
    EXPECT_TRUE(ops.opens.empty());
  }
  EXPECT_TRUE(testing::names_in(scratch.path()).empty());
}

TEST(WriteAtomically, AFailedStepRemovesTheTemporaryFileAndKeepsTheTarget) {
  struct Case {
    const char* label;
    std::function<void(ScriptedFsOps&)> fault;
    IoError expected;
    // Shows how far the write got: 0 when it failed before the rename, 1 for an error that is not
    // retried, and 5 when every retry was used up.
    std::size_t rename_attempts;
  };
  const Case cases[] = {
      {"write", [](ScriptedFsOps& ops) { ops.on_write = [](FileHandle) { return IoError::from_os(ENOSPC); }; },
       IoError::from_os(ENOSPC), 0},
      {"flush", [](ScriptedFsOps& ops) { ops.on_sync = [](FileHandle) { return IoError::from_os(EIO); }; },
       IoError::from_os(EIO), 0},
      {"rename",
       [](ScriptedFsOps& ops) {
         ops.on_rename = [](const auto&, const auto&) { return IoError::from_os(EXDEV); };
       },
       IoError::from_os(EXDEV), 1},
      {"rename that stays busy",
       [](ScriptedFsOps& ops) {
         ops.on_rename = [](const auto&, const auto&) { return IoError::from_os(EBUSY); };
       },
       IoError::from_os(EBUSY), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    const auto target = scratch / "settings.json";
    testing::write_file(target, "old");
    ScriptedFsOps ops;
    c.fault(ops);
    const auto result = write_atomically(target, "new", ops);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_EQ(ops.renames.size(), c.rename_attempts);
    EXPECT_EQ(testing::read_file(target), "old");
    // An exact listing proves both that the temporary file is gone and that the target is still
    // there.
    EXPECT_EQ(testing::names_in(scratch.path()), std::vector<std::string>{"settings.json"});
  }
}

// Each case scripts the outcome of successive renames and compares the number of attempts, the
// recorded waits and the final result. Waits grow by 20 ms, and none follows the last attempt:
// five failures give four waits of 20, 40, 60 and 80.
TEST(RenameWithRetry, RetriesOnlySharingAndAccessErrorsOnTheFixedSchedule) {
  const auto os = [](int code) { return std::optional<IoError>(IoError::from_os(code)); };
  const std::optional<IoError> ok;
  struct Case {
    const char* label;
    std::vector<std::optional<IoError>> outcomes;  // one per attempt; the last repeats
    std::vector<long> sleeps;
    std::size_t attempts;
    std::optional<IoError> result;
  };
  // The last case carries the permission-denied kind but no OS code and is not retried, so the
  // kind alone must not trigger a retry.
  const Case cases[] = {
      {"at once", {ok}, {}, 1, std::nullopt},
      {"busy three times", {os(EBUSY), os(EBUSY), os(EBUSY), ok}, {20, 40, 60}, 4, std::nullopt},
      {"denied once", {os(EACCES), ok}, {20}, 2, std::nullopt},
      {"busy executable, then not permitted, then fine", {os(ETXTBSY), os(EPERM), ok}, {20, 40}, 3, std::nullopt},
      {"always denied", {os(EACCES)}, {20, 40, 60, 80}, 5, IoError::from_os(EACCES)},
      {"busy, then a different error", {os(EBUSY), os(ENOENT)}, {20}, 2, IoError::from_os(ENOENT)},
      {"missing source", {os(ENOENT)}, {}, 1, IoError::from_os(ENOENT)},
      {"other device", {os(EXDEV)}, {}, 1, IoError::from_os(EXDEV)},
      {"denied without an OS code",
       {IoError::custom(ErrorKind::PermissionDenied, "denied")},
       {},
       1,
       IoError::custom(ErrorKind::PermissionDenied, "denied")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    testing::write_file(scratch / "a", "moved");
    ScriptedFsOps ops;
    std::size_t attempt = 0;
    ops.on_rename = [&](const auto&, const auto&) {
      // Clamping the index repeats the last outcome, so a single entry can stand for an error that
      // never goes away.
      return c.outcomes[std::min(attempt++, c.outcomes.size() - 1)];
    };
    const auto result = rename_with_retry(scratch / "a", scratch / "b", ops);
    EXPECT_EQ(ops.renames.size(), c.attempts);
    EXPECT_EQ(ops.sleeps_ms, c.sleeps);
    if (c.result) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.result);
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(testing::read_file(scratch / "b"), "moved");
    }
  }
}

// One complete version of the shared file: a header naming the writer, the round and the body
// length, a body derived from both, and a trailer. Any mixture of two versions fails `is_whole`.
std::string version_text(int writer, int round) {
  // Lengths range from 512 to 66047 bytes and vary between versions, so leftovers of a longer
  // version or a cut in a shorter one show up. Writer 1 in round 0 gives 512 + 7919 = 8431.
  const std::size_t length = 512 + static_cast<std::size_t>((writer * 7919 + round * 104729) % 65536);
  std::string text = "w" + std::to_string(writer) + " r" + std::to_string(round) + " n" + std::to_string(length) + "\n";
  // The writer and round shift the starting letter, so bodies can differ even at the same offset.
  // Writer 1 in round 0 starts at 31 % 26 = 5, the letter "f".
  for (std::size_t i = 0; i < length; ++i)
    text += static_cast<char>('a' + (static_cast<std::size_t>(writer) * 31 + static_cast<std::size_t>(round) * 7 + i) % 26);
  return text + "\nend\n";
}

// Takes the writer and round from the header, rebuilds that version and compares every byte. The
// length in the header only has to parse here; the comparison then checks it.
bool is_whole(const std::string& text) {
  int writer = 0;
  int round = 0;
  std::size_t length = 0;
  if (std::sscanf(text.c_str(), "w%d r%d n%zu\n", &writer, &round, &length) != 3) return false;
  return text == version_text(writer, round);
}

// Forks a child that writes version after version; a negative round count makes it run until it is
// killed. The child leaves through _exit, so it never returns into the test and does not run the
// parent's cleanup, such as that of the scratch directory. Exit status 2 reports a failed write.
pid_t spawn_writer(const std::filesystem::path& target, int writer, int rounds) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int round = 0; rounds < 0 || round < rounds; ++round)
      if (!write_atomically(target, version_text(writer, round))) ::_exit(2);
    ::_exit(0);
  }
  return pid;
}

TEST(WriteAtomically, ConcurrentProcessesAlwaysLeaveOneWholeVersionEvenWhenKilled) {
  ScratchDir scratch;
  const auto target = scratch / "doc.json";
  // Puts a whole version in place before any process starts, so even the first read finds a file.
  ASSERT_TRUE(write_atomically(target, version_text(0, 0)).has_value());

  const unsigned seed = std::random_device{}();
  // Failures print the seed, so the same series of pauses can be repeated, although process
  // scheduling still varies.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause_us(0, 3000);

  constexpr int kWriters = 3;
  constexpr int kRounds = 150;
  std::vector<pid_t> writers;
  // These writers compete with the killed ones throughout and must finish all their rounds.
  for (int w = 1; w <= kWriters; ++w) writers.push_back(spawn_writer(target, w, kRounds));

  std::set<std::string> killed;
  int reads = 0;
  for (int victim = 0; victim < 12; ++victim) {
    // Numbers from 100 up keep the victims' versions distinct from those of the regular writers.
    const pid_t pid = spawn_writer(target, 100 + victim, -1);
    // This must come before the kill: a failed fork returns -1, and kill with -1 signals every
    // process the user may signal.
    ASSERT_GT(pid, 0);
    ::usleep(static_cast<useconds_t>(pause_us(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Stored as text so that it can be compared directly with the process number cut out of a
    // leftover file name.
    killed.insert(std::to_string(pid));
    for (int r = 0; r < 5; ++r, ++reads) {
      // The regular writers may still be running here, so these reads also race with live
      // replacements.
      const auto text = testing::read_file(target);
      ASSERT_TRUE(is_whole(text)) << "read " << reads << " saw " << text.size() << " bytes: " << text.substr(0, 40);
    }
  }
  for (pid_t pid : writers) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit with status 0 means that none of this writer's writes failed despite the
    // competition.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_TRUE(is_whole(testing::read_file(target)));

  // Only the killed writers may have left a temporary file.
  for (const auto& name : testing::names_in(scratch.path())) {
    if (name == "doc.json") continue;
    const std::string prefix = "doc.json.tmp.";
    ASSERT_EQ(name.substr(0, prefix.size()), prefix) << name;
    // Takes the digits between the prefix and the next dot: "doc.json.tmp.4242.7" gives "4242".
    const auto pid = name.substr(prefix.size(), name.find('.', prefix.size()) - prefix.size());
    EXPECT_TRUE(killed.contains(pid)) << name;
  }
}

}  // namespace
}  // namespace platform

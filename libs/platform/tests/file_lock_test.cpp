/*
 * Checks an advisory lock kept in a separate file beside its target, held for as long as a
 * FileLock object lives. Simple tests cover creation, errors and ownership, using ScriptedFsOps to
 * inject failures and count closed handles. The rest hold a lock in one thread or process while
 * another tries to take it, with promises and pipes fixing the order of events. Only the wait that
 * must not succeed relies on time.
 */
#include "platform/file_lock.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "scratch_dir.hpp"
#include "scripted_fs_ops.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;
using testing::ScriptedFsOps;

// How long a waiter is given to (wrongly) get through a held lock.
constexpr auto kStillWaiting = 150ms;

TEST(FileLock, CreatesTheFolderAndAnEmptyLockFileButNotTheTarget) {
  ScratchDir scratch;
  // Neither parent folder exists yet, so the lock has to create both, each open to its owner only.
  const auto target = scratch / "new" / "deeper" / "settings.json";
  {
    auto lock = lock_file(target);
    ASSERT_TRUE(lock.has_value()) << lock.error().text();
    EXPECT_EQ(lock->target(), target);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(testing::mode_of(scratch / "new"), 0700u);
    EXPECT_EQ(testing::mode_of(target.parent_path()), 0700u);
  }
  // The suffix is added to the full name, giving "settings.json.lock". The lock has been released
  // by now, so these checks also show that its file stays behind.
  const auto lock_path = scratch / "new" / "deeper" / "settings.json.lock";
  EXPECT_EQ(lock_path_for(target), lock_path);
  ASSERT_TRUE(std::filesystem::exists(lock_path));
  EXPECT_EQ(std::filesystem::file_size(lock_path), 0u);
  EXPECT_EQ(testing::mode_of(lock_path), 0600u);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(FileLock, NeverTruncatesAnExistingLockFile) {
  ScratchDir scratch;
  // Content in the lock file must survive, so locking may not open it in a mode that empties it.
  testing::write_file(scratch / "install-id.lock", "left by someone");
  { auto lock = lock_file(scratch / "install-id"); ASSERT_TRUE(lock.has_value()); }
  EXPECT_EQ(testing::read_file(scratch / "install-id.lock"), "left by someone");
}

TEST(FileLock, APathWithoutAFileNameFailsBeforeAnythingIsCreated) {
  ScratchDir scratch;
  // The first two and the last have an empty final component, and the third ends in "..". The
  // unchanged folder checked at the end shows that "sub" was not created either.
  const std::filesystem::path cases[] = {"/", "", scratch / "sub" / "..", scratch / "sub" / ""};
  for (const auto& target : cases) {
    SCOPED_TRACE(target.string());
    ScriptedFsOps ops;
    auto lock = lock_file(target, ops);
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(lock.error().text(), target.string() + " names no file");
    EXPECT_TRUE(ops.made_dirs.empty());
    EXPECT_TRUE(ops.opens.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(scratch / "sub"));
}

TEST(FileLock, AFailedLockClosesItsHandleAndPassesTheErrorOn) {
  ScratchDir scratch;
  ScriptedFsOps ops;
  // The file opens normally and only the locking step fails, so there is a handle that would leak
  // if the error path did not close it.
  ops.on_lock = [](FileHandle) { return IoError::from_os(ENOLCK); };
  auto lock = lock_file(scratch / "settings.json", ops);
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error(), IoError::from_os(ENOLCK));
  EXPECT_EQ(ops.closed.size(), 1u);
}

TEST(FileLock, MovingKeepsOneOwnerThatReleasesOnce) {
  ScratchDir scratch;
  ScriptedFsOps ops;
  // Outlives the inner block, where the moved-from lock is destroyed. No handle may be closed at
  // that point; the single close has to come from the final reset.
  std::optional<FileLock> moved;
  {
    auto lock = lock_file(scratch / "settings.json", ops);
    ASSERT_TRUE(lock.has_value());
    moved.emplace(std::move(*lock));
  }
  EXPECT_TRUE(ops.closed.empty());
  EXPECT_EQ(moved->target(), scratch / "settings.json");
  moved.reset();
  EXPECT_EQ(ops.closed.size(), 1u);
}

TEST(FileLock, ASecondThreadWaitsUntilTheFirstLockIsDropped) {
  ScratchDir scratch;
  const auto target = scratch / "settings.json";
  std::optional<FileLock> first;
  // Taken with the real operations, so the hook below fires for the second thread alone.
  first.emplace(std::move(lock_file(target).value()));

  ScriptedFsOps ops;
  std::promise<void> reached_lock;
  // Signals that the thread is about to lock, and returns no error so that the real lock call
  // follows.
  ops.on_lock = [&](FileHandle) -> std::optional<IoError> {
    reached_lock.set_value();
    return std::nullopt;
  };
  std::atomic<bool> acquired{false};
  std::thread second([&] {
    auto lock = lock_file(target, ops);
    acquired = lock.has_value();
  });
  // Without this wait the pause could end before the thread had even tried, and the test would
  // pass without any contention. The lock has to work between threads of one process, which
  // classic fcntl record locks do not offer.
  reached_lock.get_future().wait();
  std::this_thread::sleep_for(kStillWaiting);
  EXPECT_FALSE(acquired.load());
  // Must come before the join, which would otherwise wait for a thread that is itself waiting for
  // this lock.
  first.reset();
  second.join();
  EXPECT_TRUE(acquired.load());
}

// Waits up to `timeout` for one byte on the pipe.
std::optional<char> read_byte(int fd, std::chrono::milliseconds timeout) {
  // Gives nothing on a timeout and also when the other end is closed, since read then returns 0
  // bytes.
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
  char byte = 0;
  if (::read(fd, &byte, 1) != 1) return std::nullopt;
  return byte;
}

TEST(FileLock, AnotherProcessWaitsUntilTheLockIsDropped) {
  ScratchDir scratch;
  const auto target = scratch / "settings.json";
  int go[2];
  int locked[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(locked), 0);
  // The child is forked before the lock is taken: a forked copy of the locked handle would
  // share the lock and keep it alive.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it neither returns into the test runner nor runs
  // destructors on its copy of the test's objects.
  if (child == 0) {
    char byte = 0;
    // Blocks until the parent has the lock and writes its byte; otherwise the child might lock
    // first.
    if (::read(go[0], &byte, 1) != 1) ::_exit(1);
    auto lock = lock_file(target);
    byte = lock ? 'L' : 'E';
    (void)!::write(locked[1], &byte, 1);
    ::_exit(0);
  }
  // Ends and collects the child even when a failed ASSERT leaves the test early. A child that has
  // already exited is still waiting to be collected, so the signal does no harm.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{child};

  std::optional<FileLock> held;
  held.emplace(std::move(lock_file(target).value()));
  const char byte = 'G';
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  EXPECT_EQ(read_byte(locked[0], kStillWaiting), std::nullopt);
  held.reset();
  // Ten seconds is an upper limit for slow machines; the call returns as soon as the byte arrives.
  EXPECT_EQ(read_byte(locked[0], 10s), 'L');
  for (int fd : {go[0], go[1], locked[0], locked[1]}) ::close(fd);
}

TEST(FileLock, ALockDiesWithItsProcess) {
  ScratchDir scratch;
  const auto target = scratch / "settings.json";
  int locked[2];
  ASSERT_EQ(::pipe(locked), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child keeps this lock and then pauses, so it never releases it itself. SIGKILL runs no
    // destructors, which leaves the release to the system.
    auto lock = lock_file(target);
    char byte = 'L';
    (void)!::write(locked[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  // Makes sure the child is past its lock call before it is killed.
  ASSERT_EQ(read_byte(locked[0], 10s), 'L');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The child has been collected, so its handles are closed and this call need not wait.
  auto lock = lock_file(target);
  EXPECT_TRUE(lock.has_value());
  ::close(locked[0]);
  ::close(locked[1]);
}

}  // namespace
}  // namespace platform

// The /proc reader on a fake tree, and the detached start with real processes.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/autostart.hpp"
#include "scratch_dir.hpp"

namespace platform::autostart {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// Builds one process folder with the parts the scan is tested on. The uids string holds the four
// tab-separated columns of a real status file: real, effective, saved and file system uid. Passing
// no exe leaves the link out, as for a zombie or a process whose link can't be read.
void fake_process(const fs::path& root, const std::string& pid, const std::string& state, const std::string& uids,
                  std::optional<std::string> exe) {
  fs::create_directories(root / pid);
  write_file(root / pid / "status", "Name:\tquillmoor-corvan\nUmask:\t0022\nState:\t" + state +
                                        "\nTgid:\t" + pid + "\nUid:\t" + uids + "\nGid:\t0\t0\t0\t0\n");
  // The target need not exist. A link stores plain text, which lets a test add the " (deleted)"
  // ending that Linux shows for a removed executable.
  if (exe) fs::create_symlink(*exe, root / pid / "exe");
}

// Seven entries go in and four come out: 105 has no status file, and "self" and "uptime" are not
// process numbers. Process 102 has real uid 0 and effective uid 1000, so the expected 1000 proves
// that the second column is used. Its link must also lose the " (deleted)" ending.
TEST(ScanProc, ReadsStateEffectiveUidAndTheExecutableLink) {
  ScratchDir proc;
  fake_process(proc.path(), "101", "S (sleeping)", "1000\t1000\t1000\t1000", "/opt/q/quillmoor-corvaned");
  fake_process(proc.path(), "102", "R (running)", "0\t1000\t0\t1000", "/opt/q/quillmoor-corvaned (deleted)");
  fake_process(proc.path(), "103", "Z (zombie)", "1000\t1000\t1000\t1000", std::nullopt);
  fake_process(proc.path(), "104", "S (sleeping)", "33\t33\t33\t33", std::nullopt);  // link not readable
  fs::create_directories(proc / "105");                                              // gone meanwhile
  fs::create_directories(proc / "self");
  write_file(proc / "uptime", "1.0 2.0\n");

  auto table = scan_proc(proc.path());
  ASSERT_TRUE(table.has_value()) << table.error();
  // Directory order is unspecified, so the rows are sorted by pid before they are compared by
  // index.
  std::sort(table->begin(), table->end(), [](auto& a, auto& b) { return a.pid < b.pid; });
  // Must stop the test on a mismatch, because the loop below indexes four entries.
  ASSERT_EQ(table->size(), 4u);
  const std::tuple<long, unsigned, bool, fs::path> expected[] = {
      {101, 1000, false, "/opt/q/quillmoor-corvaned"},
      {102, 1000, false, "/opt/q/quillmoor-corvaned"},
      {103, 1000, true, ""},
      {104, 33, false, ""},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& got = (*table)[i];
    EXPECT_EQ(std::tie(got.pid, got.uid, got.zombie, got.executable),
              std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i]),
                       std::get<3>(expected[i])));
  }
  // A root that can't be listed is an error for the whole scan, whereas a single vanished process
  // is just left out.
  EXPECT_EQ(scan_proc(proc / "missing").error(),
            "could not list " + (proc / "missing").string() + ": No such file or directory");
}

TEST(ScanProc, FindsThisProcessInTheRealTable) {
  auto table = scan_proc("/proc");
  ASSERT_TRUE(table.has_value());
  auto self = std::find_if(table->begin(), table->end(), [](auto& p) { return p.pid == ::getpid(); });
  ASSERT_NE(self, table->end());
  // Compared with geteuid, not getuid, to match the effective column that the fake tree checks.
  EXPECT_EQ(self->uid, ::geteuid());
  EXPECT_EQ(self->executable, fs::read_symlink("/proc/self/exe"));
}

// Waits for a file a started process writes; real processes need real time.
std::string wait_for(const fs::path& path) {
  // Waits for the ".done" marker and not for the file itself, which could be seen half written.
  // The limit is 500 rounds of 10 ms, about 5 seconds; after that the file is read as it is, and
  // the caller's check of the text has to fail.
  for (int i = 0; i < 500 && !fs::exists(path.string() + ".done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return read_file(path);
}

// The started script reports on itself, because its parent, session and open descriptors are best
// seen from inside.
TEST(StartDetached, LeavesOnlyTheStandardStreamsAndNoChildOfOurs) {
  ScratchDir scratch;
  const auto report = scratch / "report";
  const auto script = scratch / "probe.sh";
  // An inheritable descriptor the started program must not receive.
  const int leaked = ::open((scratch / "held").c_str(), O_CREAT | O_WRONLY, 0600);
  // Descriptors 0 to 2 are the standard streams, which the program does keep, so the probe is only
  // meaningful from 3 up.
  ASSERT_GE(leaked, 3);
  // The sed call cuts /proc/PID/stat after the closing parenthesis of the program name, which
  // could itself contain spaces. What remains starts with state, parent, group, session, so $2 is
  // the parent and $4 the session. The marker is touched last, once the report is complete.
  write_file(script, "#!/bin/sh\n"
                     "set -- $(cat /proc/$$/stat | sed 's/.*) //')\n"
                     "echo \"ppid=$2 sid=$4\" > \"$REPORT\"\n"
                     "if [ -e /proc/$$/fd/$LEAKED ]; then echo leaked >> \"$REPORT\"; fi\n"
                     "touch \"$REPORT.done\"\n");
  ::chmod(script.c_str(), 0755);
  ::setenv("REPORT", report.c_str(), 1);
  ::setenv("LEAKED", std::to_string(leaked).c_str(), 1);

  // The script gets its report path and the descriptor number through the environment, so both
  // must be set before the start.
  SystemOps ops;
  ASSERT_TRUE(ops.start_detached(script).has_value());
  const std::string text = wait_for(report);
  ::close(leaked);

  const std::string own_pid = std::to_string(::getpid());
  const std::string own_sid = std::to_string(::getsid(0));
  EXPECT_EQ(text.find("leaked"), std::string::npos) << text;
  // The space after the number matters: without it, own pid 12 would also match a report of
  // ppid=123. The line break in the session check does the same.
  EXPECT_EQ(text.find("ppid=" + own_pid + " "), std::string::npos) << text;
  EXPECT_EQ(text.find("sid=" + own_sid + "\n"), std::string::npos) << text;
  // The three checks above look for absent text and would pass on an empty report; this one proves
  // that the script ran.
  EXPECT_TRUE(text.starts_with("ppid=")) << text;
  // The intermediate child has been reaped already.
  int status = 0;
  // With WNOHANG a child that is still running would give 0. Only -1 with ECHILD means that no
  // child is left at all.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(StartDetached, ReportsWhyTheProgramCouldNotStart) {
  ScratchDir scratch;
  // A file created through ofstream has no execute permission, so the start is refused for that
  // and not for its content.
  write_file(scratch / "plain", "not a program");
  SystemOps ops;
  struct Case {
    fs::path program;
    ErrorKind kind;
  };
  const Case cases[] = {
      {scratch / "missing", ErrorKind::NotFound},
      {scratch / "plain", ErrorKind::PermissionDenied},
  };
  for (const auto& c : cases) {
    auto started = ops.start_detached(c.program);
    ASSERT_FALSE(started.has_value()) << c.program;
    EXPECT_EQ(started.error().kind(), c.kind) << c.program;
  }
  EXPECT_EQ(ops.start_detached(scratch / "missing").error().text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace platform::autostart

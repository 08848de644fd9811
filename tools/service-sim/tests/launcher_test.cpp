// The launcher must look like the service to a process scan, pass its child's exit status on, and
// never leave the Node process behind, not even when it is killed outright.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Both fields use -1 for "nothing held", so TearDown can tell whether there is a process to reap
// or a pipe end to close.
struct Launched {
  pid_t pid = -1;
  int out = -1;
};

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/service-sim-launcher-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The launcher is killed and reaped before its directory tree is removed. After wait_exit()
    // the pid is -1 and this step is skipped.
    if (launched_.pid > 0) {
      kill(launched_.pid, SIGKILL);
      waitpid(launched_.pid, nullptr, 0);
    }
    if (launched_.out >= 0) close(launched_.out);
    fs::remove_all(root_);
  }

  // Spawns the launcher with stdout on a pipe and records it in launched_, which ready_line(),
  // wait_exit() and TearDown use. The checks are EXPECT because gtest's ASSERT macros need a
  // function returning void.
  Launched start(const std::vector<std::string>& extra) {
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    std::vector<std::string> args = {CORVANE_SERVICE_SIM_EXE};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      // Inherited values are dropped so that the entries added below are the only ones, which
      // keeps the run inside root_.
      if (entry.rfind("XDG_", 0) == 0 || entry.rfind("HOME=", 0) == 0 || entry.rfind("QUILLMOOR_", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("HOME=" + root_.string());
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + root_.string());
    // These pointers refer into args and env, so both vectors must be complete first: growing one
    // later could leave them dangling.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, ready_line() sees end of file if the launcher dies,
    // instead of waiting out its timeout.
    close(pipefd[1]);
    launched_ = {pid, pipefd[0]};
    return launched_;
  }

  // Reads stdout up to the first full line; the stand-in prints its ready line once listening.
  nlohmann::json ready_line() {
    std::string line;
    char c = 0;
    pollfd p{launched_.out, POLLIN, 0};
    while (true) {
      // The 30 seconds apply to each byte, not to the whole line. A closed pipe also wakes poll;
      // read then returns 0, and parsing an empty or cut-off line throws, which fails the test.
      if (poll(&p, 1, 30000) <= 0) {
        ADD_FAILURE() << "no ready line within 30 s";
        return nlohmann::json::object();
      }
      if (read(launched_.out, &c, 1) != 1) break;
      if (c == '\n') break;
      line += c;
    }
    return nlohmann::json::parse(line);
  }

  // Folds both kinds of ending into one number, as shells do: exit(1) gives 1, death by SIGKILL
  // gives 128 + 9 = 137.
  int wait_exit() {
    int status = 0;
    EXPECT_EQ(waitpid(launched_.pid, &status, 0), launched_.pid);
    // Once reaped, the pid may be reused, so TearDown must not signal it.
    launched_.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  fs::path discovery() const { return root_ / "data" / "Pembertal" / "Quillmoor Corvane" / "data" / "ipc-discovery.json"; }

  fs::path root_;
  Launched launched_;
};

// Waits for a process that is not our child to end, without polling on a timer.
bool process_ends(pid_t pid) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool ended = poll(&p, 1, 10000) == 1;
  close(fd);
  return ended;
}

TEST_F(LauncherTest, CarriesTheServiceNameAndTakesNodeDownWhenKilled) {
  const auto launched = start({});
  const auto ready = ready_line();
  ASSERT_EQ(ready.at("event"), "ready");
  const pid_t node = ready.at("pid").get<pid_t>();
  EXPECT_NE(node, launched.pid);
  // The exe link names the file being executed, whatever argv[0] says, and must be read while the
  // launcher is still alive.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(launched.pid) + "/exe").filename(), "quillmoor-corvaned");
  EXPECT_TRUE(fs::exists(discovery()));

  kill(launched.pid, SIGKILL);
  EXPECT_EQ(wait_exit(), 128 + SIGKILL);
  EXPECT_TRUE(process_ends(node));
}

TEST_F(LauncherTest, TerminationIsPassedOnAndTheServiceCleansUp) {
  const auto launched = start({});
  const auto ready = ready_line();
  ASSERT_TRUE(fs::exists(discovery()));
  kill(launched.pid, SIGTERM);
  // Status 0 shows that SIGTERM led to an orderly exit; dying from the signal would give 128 + 15
  // = 143. Waiting here also ensures the launcher has finished before the files are checked.
  EXPECT_EQ(wait_exit(), 0);
  EXPECT_FALSE(fs::exists(discovery()));
  EXPECT_FALSE(fs::exists(ready.at("uds_path").get<std::string>()));
}

TEST_F(LauncherTest, AFailedStartLeavesItsRecordAndStatus) {
  start({"--fail-start", "USB stack unavailable"});
  // No ready line is awaited here; the exit itself is the signal that the record can be read.
  EXPECT_EQ(wait_exit(), 1);
  std::ifstream in(root_ / "data" / "Pembertal" / "Quillmoor Corvane" / "data" / "corvaned-startup-failure.json");
  std::stringstream text;
  text << in.rdbuf();
  const auto record = nlohmann::json::parse(text.str());
  EXPECT_EQ(record.at("reason"), "USB stack unavailable");
  EXPECT_EQ(record.at("daemon_version"), "1.0.1");
  EXPECT_FALSE(fs::exists(discovery()));
}

}  // namespace

/*
 * Exercises ensure_daemon with faked processes, time and service answers, and BootstrapThread with
 * real threads. An ensure_daemon test builds a fresh Install, arranges the marker, process state
 * and failures, runs the bootstrap once and then judges it by the captured log, the programs
 * started or killed and the marker left on disk. The stop flag carried in Services ties the two
 * halves together: the exit raises it, and the bootstrap is expected to end early without
 * reporting a failure.
 */
#include "host_lifecycle/bootstrap.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "captured_log.hpp"
#include "lifecycle_fixture.hpp"

namespace host_lifecycle {
namespace {

namespace fs = std::filesystem;
using platform::autostart::ProcessInfo;
using platform::log::Level;
using testing::Install;
using Fields = std::vector<std::pair<std::string, std::string>>;

// One log event without its target, comparable as a whole, so a test can state the full expected
// log and catch extra, missing or reordered lines.
struct Line {
  Level level;
  std::string message;
  Fields fields;
  friend bool operator==(const Line&, const Line&) = default;
};

// Checks the target of every event here, which lets the expected lines leave it out.
std::vector<Line> lines_of(const platform::testing::CapturedLog& log) {
  std::vector<Line> lines;
  for (const auto& event : log.events) {
    EXPECT_EQ(event.target, "corvane_ui_lib");
    lines.push_back({event.level, event.message, event.fields});
  }
  return lines;
}

// Runs the bootstrap over combinations of marker content and process state. Nothing is registered
// when the service runs and the marker is the same path or empty; the other cases end in a start
// and the verified line.
TEST(EnsureDaemon, DecidesFromMarkerProcessAndPath) {
  enum class Marker { Absent, Same, SameOtherCase, Empty, Other };
  enum class Probe { Runs, Stopped, Fails };
  struct Case {
    const char* label;
    Marker marker;
    Probe probe;
    // A function rather than a list, because the daemon path is known once the case's Install
    // exists.
    std::vector<Line> (*expected)(const std::string& daemon);
    bool registers;
  };
  // Static, so that the captureless lambdas in the table can call it and still convert to plain
  // function pointers.
  static const auto installed = [](const std::string& d) { return Line{Level::Info, "installed + verified daemon autostart", {{"daemon", d}}}; };
  const Case cases[] = {
      {"fresh account", Marker::Absent, Probe::Stopped, [](const std::string& d) { return std::vector<Line>{installed(d)}; }, true},
      {"registered and running", Marker::Same, Probe::Runs,
       [](const std::string&) {
         return std::vector<Line>{{Level::Info, "daemon autostart installed + daemon running; service manager owns it", {}}};
       },
       false},
      {"other letter case names another file", Marker::SameOtherCase, Probe::Runs,
       [](const std::string& d) {
         return std::vector<Line>{
             {Level::Warn, "daemon autostart points at a different path; re-pointing to this app's daemon", {{"daemon", d}}},
             installed(d)};
       },
       true},
      {"empty marker", Marker::Empty, Probe::Runs,
       [](const std::string&) {
         return std::vector<Line>{{Level::Info, "daemon autostart installed + daemon running; service manager owns it", {}}};
       },
       false},
      {"registered, not running", Marker::Same, Probe::Stopped,
       [](const std::string& d) {
         return std::vector<Line>{
             {Level::Warn, "daemon autostart unit file exists but the daemon is not running; repairing", {}}, installed(d)};
       },
       true},
      {"process check fails", Marker::Same, Probe::Fails,
       [](const std::string& d) {
         return std::vector<Line>{{Level::Warn,
                                   "could not check whether the daemon is running; repairing",
                                   {{"error", "autostart command `process-probe` failed (exit None): no /proc"}}},
                                  installed(d)};
       },
       true},
      {"another copy registered", Marker::Other, Probe::Runs,
       [](const std::string& d) {
         return std::vector<Line>{
             {Level::Warn, "daemon autostart points at a different path; re-pointing to this app's daemon", {{"daemon", d}}},
             installed(d)};
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    // The upper-case path differs from the real one in letter case alone, which proves that paths
    // are compared exactly.
    std::string upper = install.daemon.string();
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    switch (c.marker) {
      case Marker::Absent: break;
      case Marker::Same: install.put_marker(install.daemon.string()); break;
      case Marker::SameOtherCase: install.put_marker(upper); break;
      case Marker::Empty: install.put_marker(""); break;
      case Marker::Other: install.put_marker("/opt/old/quillmoor-corvaned"); break;
    }
    install.service_runs(c.probe == Probe::Runs);
    // One probe error is scripted. The expected log still ends in the verified line, so the checks
    // after it have to succeed.
    if (c.probe == Probe::Fails) install.ops.script.push_back(std::unexpected(std::string("no /proc")));
    // Kills and starts must change the faked process state; otherwise a case that registers would
    // run into the readiness timeout instead of the verified line.
    install.ops.kills_take_effect = true;
    install.ops.starts_take_effect = true;

    platform::testing::CapturedLog log;
    ensure_daemon(install.services());
    EXPECT_EQ(lines_of(log), c.expected(install.daemon.string()));
    // The exact list is compared, so a second start fails the case just as a missing one does.
    EXPECT_EQ(install.ops.started, c.registers ? std::vector<fs::path>{install.daemon} : std::vector<fs::path>{});
    // After a registration the marker has to name this install's daemon, whatever it held before.
    if (c.registers) {
      EXPECT_EQ(platform::testing::read_file(install.marker), install.daemon.string());
    }
  }
}

// The marker names another copy while a service is running, so the bootstrap wants to replace it.
// Consent leads to a kill and a start; a refusal must leave process and marker untouched.
TEST(EnsureDaemon, AsksTheRunningServiceBeforeStoppingIt) {
  const std::string refusal = "A firmware update is in progress on 1 device(s). Wait for it to finish before continuing.";
  struct Case {
    const char* label;
    PrepareCall answer;
    bool replaced;
  };
  const Case cases[] = {
      {"refused: a device update is in flight", PrepareForLifecycleResponse{false, 1, 0}, false},
      {"accepted", PrepareForLifecycleResponse{true, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    install.put_marker("/opt/old/quillmoor-corvaned");
    // Without a discovery record the handshake would take the service as stopped and send no
    // request, and the test would prove nothing.
    install.put_discovery();
    install.service_runs();
    install.ops.kills_take_effect = true;
    install.ops.starts_take_effect = true;
    install.requester.answer = c.answer;
    platform::testing::CapturedLog log;
    ensure_daemon(install.services());
    // An assertion that ends the test, since the next line reads the first element.
    ASSERT_EQ(install.requester.requests.size(), 1u);
    EXPECT_EQ(install.requester.requests[0].first, LifecycleOperation::Repair);
    EXPECT_EQ(install.ops.killed, c.replaced ? std::vector<long>{77} : std::vector<long>{});
    EXPECT_EQ(install.ops.started, c.replaced ? std::vector<fs::path>{install.daemon} : std::vector<fs::path>{});
    if (!c.replaced) {
      // The last line is enough here: the warning about the different path comes before it and is
      // covered by the table test.
      EXPECT_EQ(lines_of(log).back(), (Line{Level::Error, "daemon autostart left as it is: the running daemon cannot stop now",
                                            {{"error", refusal}}}));
      EXPECT_EQ(platform::testing::read_file(install.marker), "/opt/old/quillmoor-corvaned");
    }
  }
}

// Walks through failures from the earliest step to the latest: no home directory, no service
// executable, a start that is denied, and a start after which no process appears. Each must log
// its own lines and nothing from later steps.
TEST(EnsureDaemon, LogsEveryFailureAndStopsThere) {
  {
    Install install;
    // Without environment variables the home directory cannot be resolved, so even the marker's
    // place is unknown.
    install.env.vars.clear();
    platform::testing::CapturedLog log;
    ensure_daemon(install.services());
    EXPECT_EQ(lines_of(log), (std::vector<Line>{{Level::Error,
                                                 "could not check daemon autostart state",
                                                 {{"error", "could not resolve home directory for the current user"}}}}));
    EXPECT_TRUE(install.ops.started.empty());
  }
  {
    Install install;
    // A missing executable is expected as a warning, while the other three failures are errors.
    fs::remove(install.daemon);
    platform::testing::CapturedLog log;
    ensure_daemon(install.services());
    EXPECT_EQ(lines_of(log),
              (std::vector<Line>{{Level::Warn,
                                  "quillmoor-corvaned sidecar not found next to the UI executable; start it manually "
                                  "(node --import tsx tools/service-sim/src/main.ts) or rebuild so the sidecar is "
                                  "bundled (RUNTIME_OUTPUT_DIRECTORY of quillmoor-corvaned)",
                                  {}}}));
  }
  {
    Install install;
    // EACCES supplies the "Permission denied (os error 13)" in the expected text. The error also
    // names the program that was to be started.
    install.ops.start_error = platform::IoError::from_os(EACCES);
    platform::testing::CapturedLog log;
    ensure_daemon(install.services());
    EXPECT_EQ(lines_of(log), (std::vector<Line>{{Level::Error,
                                                 "failed to install/start daemon autostart; UI will keep retrying",
                                                 {{"error", "autostart command `" + install.daemon.string() +
                                                                "` failed (exit None): Permission denied (os error 13)"}}}}));
  }
  {
    Install install;  // starts, but the process never shows up
    platform::testing::CapturedLog log;
    ensure_daemon(install.services());
    EXPECT_EQ(lines_of(log),
              (std::vector<Line>{{Level::Error,
                                  "daemon registration completed but health verification failed",
                                  {{"daemon", install.daemon.string()},
                                   {"detail", "The background service was registered but did not become ready within "
                                              "15 seconds."}}}}));
    // One sleep follows each unsuccessful readiness check, the last included, so 60 recorded
    // sleeps mean 60 checks. The faked clock records them without the real wait.
    EXPECT_EQ(install.ops.sleeps_ms.size(), 60u);
  }
}

// A process table whose clock tells the bootstrap to stop after a few waits, as the exit does.
struct StoppingOps : platform::testing::FakeSystemOps {
  std::atomic<bool>* stop = nullptr;
  // Compared with the number of sleeps after one has been recorded, so the default of 0 does not
  // match and stop stays untouched.
  std::size_t stop_after = 0;
  void sleep(std::chrono::milliseconds duration) override {
    FakeSystemOps::sleep(duration);
    if (sleeps_ms.size() == stop_after) *stop = true;
  }
};

// Raises the stop flag in the middle of the readiness wait. The bootstrap must end with an
// information line, not the error of a service that failed to start, and must give the lifecycle
// lock back.
TEST(EnsureDaemon, TheExitEndsTheReadinessWaitWithoutAFailure) {
  Install install;  // starts, but the process never shows up
  std::atomic<bool> stop{false};
  StoppingOps ops;
  // Assigns just the base part, taking over the fixture's faked state while keeping the members
  // that StoppingOps adds.
  static_cast<platform::testing::FakeSystemOps&>(ops) = install.ops;
  ops.stop = &stop;
  // Rounds 1 to 3 each probe and sleep, and the third sleep raises the flag. Round 4 sees it
  // before probing, which gives the three sleeps checked below.
  ops.stop_after = 3;
  platform::testing::CapturedLog log;
  ensure_daemon(Services{ops, install.env, platform::system_fs_ops(), install.clock, install.requester, &stop});
  EXPECT_EQ(lines_of(log),
            (std::vector<Line>{{Level::Info, "service bootstrap ended before the daemon was verified: the program is exiting",
                                {{"daemon", install.daemon.string()}}}}));
  EXPECT_EQ(ops.sleeps_ms.size(), 3u);
  // The lock is free again at once.
  EXPECT_TRUE(lifecycle_lock().try_lock());
  // The successful try_lock took the mutex; it has to be released for the tests that follow.
  lifecycle_lock().unlock();
}

// With the flag raised from the start, the bootstrap must leave no trace: no log line, no wait and
// no marker.
TEST(EnsureDaemon, StoppedBeforeItBeginsItRegistersNothing) {
  Install install;
  std::atomic<bool> stop{true};
  platform::testing::CapturedLog log;
  ensure_daemon(Services{install.ops, install.env, platform::system_fs_ops(), install.clock, install.requester, &stop});
  EXPECT_TRUE(lines_of(log).empty());
  EXPECT_TRUE(install.ops.sleeps_ms.empty());
  EXPECT_FALSE(std::filesystem::exists(install.marker));
}

TEST(BootstrapThread, FinishingTellsTheBodyToStopAndWaitsForIt) {
  std::atomic<bool> ran_to_end{false};
  // Capturing by reference works because finish returns true after the body has ended, while
  // ran_to_end still exists.
  BootstrapThread thread([&](const std::atomic<bool>& stop) {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ran_to_end = true;
  });
  // The bound is generous for slow machines; the body polls every millisecond, so the normal wait
  // is short.
  EXPECT_TRUE(thread.finish(std::chrono::seconds(30)));
  EXPECT_TRUE(ran_to_end);
  EXPECT_TRUE(thread.finish(std::chrono::milliseconds(0)));  // once is enough
}

// The body ignores its stop flag and waits for release instead, so finish has to give up after its
// bound, log one warning and let the thread run on.
TEST(BootstrapThread, ABodyThatOutlivesTheBoundIsLetGo) {
  // Shared ownership, copied into the body: the thread outlives the BootstrapThread object and may
  // outlive this function's locals if the wait at the end runs out.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  platform::testing::CapturedLog log;
  {
    BootstrapThread thread([release, ended](const std::atomic<bool>&) {
      while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      *ended = true;
    });
    // The block closes before release is set, so the destructor runs while the body is still
    // waiting. If it joined the thread, the test would hang here.
    EXPECT_FALSE(thread.finish(std::chrono::milliseconds(20)));
  }
  EXPECT_EQ(lines_of(log), (std::vector<Line>{{Level::Warn, "the service bootstrap did not end in time; exiting without it", {{"waited_ms", "20"}}}}));
  *release = true;
  // Waits up to 30000 times one millisecond, about 30 seconds, so that the released thread is
  // normally gone before the next test.
  for (int i = 0; i < 30000 && !*ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(*ended);
}

}  // namespace
}  // namespace host_lifecycle

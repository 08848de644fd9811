/*
 * Drives the restart, repair and query commands end to end with faked processes and service
 * answers. A test prepares an Install, calls the command with its services and compares the answer
 * as text, then checks the recorded phases and the programs killed or started. The boolean passed
 * to restart and repair says that a firmware update is in flight, which must turn the command away
 * before the handshake. One further test watches the lifecycle lock, which restart, repair and the
 * bootstrap must all hold while starting the service.
 */
#include "host_lifecycle/commands.hpp"

#include <gtest/gtest.h>

#include <future>

#include "host_lifecycle/bootstrap.hpp"
#include "lifecycle_fixture.hpp"

namespace host_lifecycle {
namespace {

namespace fs = std::filesystem;
using platform::autostart::ProcessInfo;
using testing::Install;
using Strings = std::vector<std::string>;

// Folds both outcomes into one string, so a single comparison tells a JSON answer from an error
// and shows the full text when it fails.
std::string answer_text(const std::expected<nlohmann::ordered_json, std::string>& answer) {
  return answer ? answer->dump() : "error: " + answer.error();
}

// A service could be asked here, since its discovery record exists, but the flag alone must settle
// the matter.
TEST(LifecycleCommands, AFirmwareUpdateInFlightRefusesBeforeAnything) {
  Install install;
  install.put_discovery();
  EXPECT_EQ(answer_text(restart_daemon(true, install.services())),
            "error: A firmware update is in progress. Wait for it to finish before restarting Corvane's background "
            "service.");
  EXPECT_EQ(answer_text(repair_daemon(true, install.services())),
            "error: A firmware update is in progress. Corvane will repair its background service after the update "
            "finishes.");
  EXPECT_TRUE(install.requester.requests.empty());
  // The handshake begins by recording "preparing", so a missing history shows that it was not
  // entered.
  EXPECT_FALSE(fs::exists(install.config / "lifecycle-history.jsonl"));
  EXPECT_TRUE(install.ops.started.empty());
}

// The full successful path: handshake, grace wait, forced stop, start and readiness check. Success
// carries no data and is answered as JSON null.
TEST(LifecycleCommands, RestartStopsWaitsStartsAndVerifies) {
  Install install;
  install.put_discovery();
  install.put_marker(install.daemon.string());
  install.service_runs();
  install.ops.kills_take_effect = true;
  install.ops.starts_take_effect = true;
  // The service accepts but keeps running: the forced stop takes over after the grace wait.
  install.requester.answer = PrepareForLifecycleResponse{true, 0, 0};
  EXPECT_EQ(answer_text(restart_daemon(false, install.services())), "null");
  // The phase "grace-period-elapsed" proves that the service was still running after the last
  // grace check, which is why a kill follows.
  EXPECT_EQ(install.phases(), (Strings{"preparing", "grace-period-elapsed"}));
  EXPECT_EQ(install.ops.killed, std::vector<long>{77});
  EXPECT_EQ(install.ops.started, std::vector<fs::path>{install.daemon});
}

// Three steps fail in turn, and the error text of each must reach the caller unchanged or with a
// short prefix: the readiness check, the search for the executable and the handshake.
TEST(LifecycleCommands, RestartAnswersTheStepsFailures) {
  {
    Install install;  // nothing starts: the readiness wait times out
    EXPECT_EQ(answer_text(restart_daemon(false, install.services())),
              "error: The background service was registered but did not become ready within 15 seconds.");
  }
  {
    Install install;
    fs::remove(install.daemon);
    EXPECT_EQ(answer_text(restart_daemon(false, install.services())),
              "error: daemon executable not resolvable: no service executable next to the program");
  }
  {
    Install install;
    install.put_discovery();
    // Record and process are both present, as with a live service, so an empty kill list shows
    // that the refusal was respected.
    install.service_runs();
    install.requester.answer = PrepareForLifecycleResponse{false, 1, 0};
    EXPECT_EQ(answer_text(restart_daemon(false, install.services())),
              "error: A firmware update is in progress on 1 device(s). Wait for it to finish before continuing.");
    EXPECT_TRUE(install.ops.killed.empty());
  }
}

// Repair answers most troubles as an outcome with "ok" false, which the interface can show with a
// suggested action. A refusal by the service is an error instead, because nothing was attempted.
TEST(LifecycleCommands, RepairAnswersAnOutcome) {
  struct Case {
    const char* label;
    void (*prepare)(Install&);
    std::string answer;
    // The phases come from the handshake alone. The first four cases have no discovery record, so
    // they share "daemon-already-stopped" even where a later step fails.
    Strings phases;
  };
  const Case cases[] = {
      {"registers and starts",
       [](Install& i) { i.ops.starts_take_effect = true; },
       R"({"ok":true,"message":"Corvane's background service is running.","action":null})",
       {"preparing", "daemon-already-stopped"}},
      {"no service executable",
       [](Install& i) { fs::remove(i.daemon); },
       R"({"ok":false,"message":"Couldn't find Corvane's background service (quillmoor-corvaned) next to the app — security software may have quarantined it. Restore it from your antivirus quarantine (or add an exclusion for Quillmoor Corvane), then reinstall Corvane.","action":"reinstall"})",
       {"preparing", "daemon-already-stopped"}},
      {"the start fails",
       [](Install& i) { i.ops.start_error = platform::IoError::from_os(EACCES); },
       "",  // filled below: it names the executable
       {"preparing", "daemon-already-stopped"}},
      {"a failure record after a start that never comes up",
       [](Install& i) { i.put_startup_failure("port 4100 in use"); },
       R"({"ok":false,"message":"Corvane’s background service couldn’t start: port 4100 in use.","action":null})",
       {"preparing", "daemon-already-stopped"}},
      {"refused by an offline update",
       [](Install& i) {
         // The discovery record makes the handshake send its request. The counts 0 and 2 then
         // select the message about hearthdecks instead of the one about firmware.
         i.put_discovery();
         i.service_runs();
         i.requester.answer = PrepareForLifecycleResponse{false, 0, 2};
       },
       "error: An update is being sent to 2 hearthdeck(s). Wait for it to finish before continuing.",
       {"preparing", "refused"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    c.prepare(install);
    std::string expected = c.answer;
    // The empty answer marks the one text that depends on the install's path. Its second half
    // needs the x delimiter because the text contains a closing parenthesis followed by a quote,
    // which would end a plain raw string early.
    if (expected.empty())
      expected = R"({"ok":false,"message":"Couldn't start the background service: autostart command `)" +
                 install.daemon.string() + R"x(` failed (exit None): Permission denied (os error 13)","action":null})x";
    EXPECT_EQ(answer_text(repair_daemon(false, install.services())), expected);
    EXPECT_EQ(install.phases(), c.phases);
  }
}

// Records, at every start, whether some step holds the lifecycle lock (asked from another
// thread: the holder cannot ask itself).
class LockWatchingOps : public platform::testing::FakeSystemOps {
 public:
  // One entry per start, true if the lock was taken at that moment.
  std::vector<bool> held_at_start;
  std::expected<void, platform::IoError> start_detached(const std::filesystem::path& program) override {
    // The async policy forces a real second thread; a deferred task would run inside get() on this
    // very thread, which may hold the mutex.
    const bool free = std::async(std::launch::async, [] {
                        if (!lifecycle_lock().try_lock()) return false;
                        // A successful attempt has taken the lock, so it is released at once to
                        // leave the state as it was found.
                        lifecycle_lock().unlock();
                        return true;
                      }).get();
    held_at_start.push_back(!free);
    return FakeSystemOps::start_detached(program);
  }
};

// Runs each step that can start the service with a fresh install. Their answers are ignored, since
// only the state of the lock at the start matters.
TEST(LifecycleCommands, EveryStepStartsTheServiceUnderTheLifecycleLock) {
  const std::pair<const char*, void (*)(const Services&)> steps[] = {
      {"restart", [](const Services& s) { (void)restart_daemon(false, s); }},
      {"repair", [](const Services& s) { (void)repair_daemon(false, s); }},
      {"bootstrap", [](const Services& s) { ensure_daemon(s); }},
  };
  for (const auto& [label, step] : steps) {
    SCOPED_TRACE(label);
    Install install;
    LockWatchingOps ops;
    ops.self = install.ops.self;
    // Lets the started process show up, so that the readiness check does not go through all its
    // rounds.
    ops.starts_take_effect = true;
    step(Services{ops, install.env, platform::system_fs_ops(), install.clock, install.requester});
    // Exactly one entry is expected, so a step that starts nothing or starts twice fails as well.
    EXPECT_EQ(ops.held_at_start, std::vector<bool>{true});
  }
}

// The startup failure is null without a record and otherwise comes back with its fields in a fixed
// order.
TEST(LifecycleCommands, StartupFailureAndLoginItems) {
  Install install;
  EXPECT_EQ(daemon_startup_failure(install.services()).dump(), "null");
  install.put_startup_failure("port 4100 in use");
  EXPECT_EQ(daemon_startup_failure(install.services()).dump(),
            R"({"reason":"port 4100 in use","at":"2026-12-19T01:00:00Z","daemon_version":"1.0.1"})");
  // This record is valid JSON but lacks daemon_version and has "t" as its time; it must be
  // answered like a missing one, not in part.
  platform::testing::write_file(install.data / "corvaned-startup-failure.json", R"({"reason":"r","at":"t"})");
  EXPECT_EQ(daemon_startup_failure(install.services()).dump(), "null");
  EXPECT_EQ(open_login_items_settings().dump(), "null");
}

}  // namespace
}  // namespace host_lifecycle

/*
 * Runs install_app_update and rollback_app_update against callbacks that log their calls and fail
 * on request, then compares the logs with an exact expected order. A test builds Fakes, sets the
 * failure it wants, fills a PendingUpdate or writes a recovery record, and passes services() to
 * the function. The callbacks append to vectors inside Fakes, so the sequence of steps can be read
 * afterwards. The recovery record is not faked: it goes through the real read and write functions
 * with the fake environment. Two tables set out, failure by failure, what has to be undone.
 */
#include "host_updates/install.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fake_environment.hpp"
#include "host_updates/recovery.hpp"
#include "scratch_dir.hpp"

namespace host_updates {
namespace {

namespace fs = std::filesystem;
using platform::testing::FakeEnvironment;
using platform::testing::ScratchDir;
using P = UpdatePhase;

// The version has to be a valid semantic version, because the parse result is dereferenced without
// a check. The signature is fixed text, which is enough here since the faked download and
// installer do not look at it.
FoundUpdate release(std::string version) {
  FoundUpdate update;
  update.version = version;
  update.semantic_version = *manifest::parse_semantic_version(version);
  update.url = "https://updates.corvane.test/files/corvane-" + version + ".tar.gz";
  update.signature = "signature";
  return update;
}

// Every outside reach faked, with what each call did recorded.
struct Fakes {
  ScratchDir dir;
  FakeEnvironment env;
  std::vector<UpdateProgress> events;
  std::vector<std::string> calls;
  // Phase and detail pairs passed to the record callback. This is separate from the recovery
  // record, which recovery() reads back.
  std::vector<std::pair<std::string, std::optional<std::string>>> records;
  std::vector<std::string> warnings;
  // Sizes handed to the chunk callback in turn. The default 3 + 4 gives a 7-byte body, which is
  // where the 7 in the expected events and in "install 1.0.2 7" comes from.
  std::vector<std::size_t> chunks{3, 4};
  // Setting one of these makes the matching callback return that text as its error, after it has
  // logged its call. A failing step therefore still shows up in calls.
  std::optional<std::string> download_error, prepare_error, stop_error, restart_error, installer_error;
  // What find_rollback answers, whatever version it is asked for. Resetting it means the check
  // worked but found no release, which differs from rollback_check_error.
  std::optional<FoundUpdate> rollback_release = release("1.0.1");
  std::optional<std::string> rollback_check_error;
  bool throw_in_installer = false;
  bool throw_in_stop = false;

  Fakes() {
    // Points the home, config and data locations into the scratch directory, so the recovery
    // record of one Fakes is not seen by another.
    env.vars["HOME"] = dir.path().string();
    env.vars["XDG_CONFIG_HOME"] = (dir / "config").string();
    env.vars["XDG_DATA_HOME"] = (dir / "data").string();
  }

  // The lambdas capture this, so the Fakes object must outlive the returned services and stay
  // where it is. Calling it again gives a new set that appends to the same logs and sees the
  // current failure settings.
  InstallServices services() {
    InstallServices s;
    s.running_version = "1.0.1";
    s.env = &env;
    s.emit = [this](const UpdateProgress& p) { events.push_back(p); };
    s.download = [this](const FoundUpdate& u, const ChunkCallback& on_chunk) -> Download {
      calls.push_back("download " + u.version);
      std::uint64_t total = 0;
      // The sum is taken before any chunk is reported, so each progress call carries the full
      // size: (3, 7), then (4, 7).
      for (auto c : chunks) total += c;
      for (auto c : chunks) on_chunk(c, total);
      // The error comes after the chunks, so a failed download has already sent progress, as with
      // a transfer that breaks off midway.
      if (download_error) return std::unexpected(*download_error);
      return std::vector<std::uint8_t>(total, 7);
    };
    s.find_rollback = [this](const std::string& from) -> std::expected<std::optional<FoundUpdate>, std::string> {
      calls.push_back("find " + from);
      if (rollback_check_error) return std::unexpected(*rollback_check_error);
      return rollback_release;
    };
    s.prepare = [this]() -> StepResult {
      calls.push_back("prepare");
      if (prepare_error) return std::unexpected(*prepare_error);
      return {};
    };
    s.stop_daemon = [this]() -> StepResult {
      // The lock is held by the step: taking it here would never succeed.
      EXPECT_FALSE(host_lifecycle::lifecycle_lock().try_lock());
      calls.push_back("stop");
      if (throw_in_stop) throw std::runtime_error("stop died");
      if (stop_error) return std::unexpected(*stop_error);
      return {};
    };
    s.restart_daemon = [this]() -> StepResult {
      calls.push_back("restart");
      if (restart_error) return std::unexpected(*restart_error);
      return {};
    };
    s.run_installer = [this](const FoundUpdate& u, std::span<const std::uint8_t> bytes)
        -> std::expected<fs::path, std::string> {
      // Logging the byte count shows that the downloaded body reached the installer whole.
      calls.push_back("install " + u.version + " " + std::to_string(bytes.size()));
      if (throw_in_installer) throw std::runtime_error("worker died");
      if (installer_error) return std::unexpected(*installer_error);
      return fs::path("/root/current/corvane");
    };
    s.relaunch = [this](const fs::path& program) { calls.push_back("relaunch " + program.string()); };
    s.record = [this](std::string_view phase, std::optional<std::string> detail) {
      records.emplace_back(std::string(phase), std::move(detail));
    };
    s.warn = [this](std::string_view message, std::string_view error) {
      warnings.push_back(std::string(message) + ": " + std::string(error));
    };
    return s;
  }
  // Reads the record afresh on each call, so a test sees what was stored rather than what was
  // passed in. It is empty when there is none.
  std::optional<AppUpdateRecoveryState> recovery() const { return read_recovery_record(env); }
};

// Takes the slot's own mutex for the read and turns an empty slot into "", so tests can compare
// both states as text.
std::string pending_version(PendingUpdate& pending) {
  std::lock_guard lock(pending.mutex);
  return pending.update ? pending.update->version : "";
}

TEST(InstallAppUpdate, SuccessSendsEachPhaseRecordsAndRelaunchesFromCurrent) {
  Fakes f;
  PendingUpdate pending;
  pending.update = release("1.0.2");
  auto answer = install_app_update(false, pending, f.services());
  ASSERT_TRUE(answer) << answer.error();
  // The total is unknown until the first chunk, hence the opening 0 with no total. The counts then
  // add up, 0 + 3 = 3 and 3 + 4 = 7, and the later phases repeat the final 7 of 7.
  EXPECT_EQ(f.events, (std::vector<UpdateProgress>{{P::Downloading, 0, std::nullopt},
                                                    {P::Downloading, 3, 7},
                                                    {P::Downloading, 7, 7},
                                                    {P::Verifying, 7, 7},
                                                    {P::Preparing, 7, 7},
                                                    {P::Installing, 7, 7}}));
  EXPECT_EQ(f.calls, (std::vector<std::string>{"download 1.0.2", "prepare", "stop", "install 1.0.2 7",
                                               "relaunch /root/current/corvane"}));
  EXPECT_EQ(f.records, (decltype(f.records){{"installed-awaiting-relaunch", std::nullopt}}));
  // The record stays for the new version to confirm or roll back.
  EXPECT_EQ(f.recovery(), (AppUpdateRecoveryState{"1.0.1", "1.0.2", false}));
  EXPECT_EQ(pending_version(pending), "");
  // An unknown total is sent as an explicit null, not left out, so a reader of the JSON can rely
  // on the key being there.
  EXPECT_EQ(to_json(f.events[0]).dump(), R"({"phase":"downloading","downloadedBytes":0,"totalBytes":null})");
}

TEST(InstallAppUpdate, RefusalsBeforeAnyWork) {
  Fakes f;
  PendingUpdate pending;
  pending.update = release("1.0.2");
  EXPECT_EQ(install_app_update(true, pending, f.services()).error(),
            "A firmware update is in progress. Wait for it to finish before updating Corvane.");
  // The firmware refusal must not consume the update: it stays in the slot for a later try.
  EXPECT_EQ(pending_version(pending), "1.0.2");
  PendingUpdate empty;
  EXPECT_EQ(install_app_update(false, empty, f.services()).error(), "no pending update to install");
  // Both refusals share this Fakes, so the empty logs cover the two calls together.
  EXPECT_TRUE(f.calls.empty());
  EXPECT_TRUE(f.events.empty());
}

// What each failure leaves: the pending slot, the recovery record, the service and the records.
TEST(InstallAppUpdate, SurvivalTable) {
  // update_back says whether the slot holds the update again afterwards, so that the same slot can
  // be installed from once more. record_left is false in each row: a failed install must not leave
  // a recovery record that a later rollback could act on.
  struct Case {
    std::string name;
    std::function<void(Fakes&)> arrange;
    std::string answer;
    bool update_back;
    bool record_left;
    std::vector<std::string> calls;
    std::vector<std::string> records;
  };
  // The rows follow the order of the steps, and the calls column shows where each run ended. A
  // stop that returns an error puts the update back and does not restart the service. A stop that
  // throws takes the other path: the slot stays empty, the service is restarted and
  // "install-failed" is recorded.
  const std::vector<Case> cases{
      {"download", [](Fakes& f) { f.download_error = "the transfer broke off"; },
       "couldn't download the Corvane update: the transfer broke off", true, false, {"download 1.0.2"}, {}},
      {"record write",
       [](Fakes& f) {
         // The config path now runs through a regular file, so no directory can be created below
         // it and the record cannot be written. The run ends after the download and before
         // prepare, which places the record write between those two.
         platform::testing::write_file(f.dir / "file", "x");
         f.env.vars["XDG_CONFIG_HOME"] = (f.dir / "file" / "below").string();
       },
       "", false, false, {"download 1.0.2"}, {}},
      {"handshake", [](Fakes& f) { f.prepare_error = "the service is busy"; }, "the service is busy", false, false,
       {"download 1.0.2", "prepare"}, {}},
      {"stop", [](Fakes& f) { f.stop_error = "still running"; },
       "Corvane did not install the update because its background service could not be stopped safely: still running",
       true, false, {"download 1.0.2", "prepare", "stop"}, {}},
      {"installer", [](Fakes& f) { f.installer_error = "no space left on device"; }, "no space left on device", false,
       false, {"download 1.0.2", "prepare", "stop", "install 1.0.2 7", "restart"}, {"install-failed"}},
      // A step that throws is undone like a failed install, the service included.
      {"worker", [](Fakes& f) { f.throw_in_installer = true; }, "couldn't run the Corvane installer: worker died", false,
       false, {"download 1.0.2", "prepare", "stop", "install 1.0.2 7", "restart"}, {"install-failed"}},
      {"worker in stop", [](Fakes& f) { f.throw_in_stop = true; }, "couldn't run the Corvane installer: stop died", false,
       false, {"download 1.0.2", "prepare", "stop", "restart"}, {"install-failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own Fakes and slot, so logs and leftovers from one failure cannot reach
    // the next.
    Fakes f;
    c.arrange(f);
    PendingUpdate pending;
    pending.update = release("1.0.2");
    auto answer = install_app_update(false, pending, f.services());
    ASSERT_FALSE(answer);
    // An empty answer in the table means that the call must fail but its text is not compared, as
    // in the record write row.
    if (!c.answer.empty()) {
      EXPECT_EQ(answer.error(), c.answer);
    }
    EXPECT_EQ(pending_version(pending), c.update_back ? "1.0.2" : "");
    EXPECT_EQ(f.recovery().has_value(), c.record_left);
    EXPECT_EQ(f.calls, c.calls);
    std::vector<std::string> phases;
    // Keeps the phases and drops the details; the next test checks the detail of a failed install.
    for (const auto& [phase, detail] : f.records) phases.push_back(phase);
    EXPECT_EQ(phases, c.records);
  }
}

TEST(InstallAppUpdate, FailedInstallRestartsTheServiceAndWarnsWhenThatFailsToo) {
  Fakes f;
  f.installer_error = "the release does not hold the program corvane";
  f.restart_error = "no service executable";
  PendingUpdate pending;
  pending.update = release("1.0.2");
  (void)install_app_update(false, pending, f.services());
  // The recorded detail is the installer's error. The later restart failure goes to warnings and
  // must not replace the cause.
  EXPECT_EQ(f.records, (decltype(f.records){{"install-failed", "the release does not hold the program corvane"}}));
  EXPECT_EQ(f.warnings, (std::vector<std::string>{"failed to restart daemon after a failed update install: no service executable"}));
}

TEST(InstallAppUpdate, ACutDownloadIsFetchedAgainByTheNextInstall) {
  Fakes f;
  f.download_error = "the body was cut short";
  PendingUpdate pending;
  pending.update = release("1.0.2");
  EXPECT_FALSE(install_app_update(false, pending, f.services()));
  // The first call put the update back into the slot, so clearing the error is all the second call
  // needs to succeed.
  f.download_error.reset();
  EXPECT_TRUE(install_app_update(false, pending, f.services()));
  // Two downloads show that nothing from the cut transfer is reused.
  EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "download 1.0.2"), 2);
}

TEST(InstallAppUpdate, TheDownloadCountSaturates) {
  Fakes f;
  // The first chunk brings the count to the largest 64-bit value where size_t has 64 bits, and
  // adding 5 would wrap to 4. The count must stay at the maximum instead, so progress does not
  // jump backwards.
  f.chunks = {std::numeric_limits<std::size_t>::max(), 5};
  f.download_error = "too big";
  PendingUpdate pending;
  pending.update = release("1.0.2");
  (void)install_app_update(false, pending, f.services());
  // One opening event and one for each of the two chunks. The download error ends the run there,
  // and the assert guards the index below.
  ASSERT_EQ(f.events.size(), 3u);
  EXPECT_EQ(f.events[2].downloaded_bytes, std::numeric_limits<std::uint64_t>::max());
}

TEST(RollbackAppUpdate, RefusalsWriteNoRecord) {
  struct Case {
    std::optional<AppUpdateRecoveryState> record;
    std::string answer;
  };
  // The running version is 1.0.1. The rows are no record, a record for an update to 1.0.3, and a
  // record that matches but is already marked as attempted, which stops repeated automatic
  // rollbacks.
  const std::vector<Case> cases{
      {std::nullopt, "no app update to roll back"},
      {AppUpdateRecoveryState{"1.0.0", "1.0.3", false}, "rollback state does not match this Corvane version"},
      {AppUpdateRecoveryState{"1.0.0", "1.0.1", true},
       "automatic rollback was already attempted; reinstall Corvane from the signed download"},
  };
  for (const auto& c : cases) {
    Fakes f;
    if (c.record) {
      ASSERT_TRUE(write_recovery_record(*c.record, f.env));
    }
    EXPECT_EQ(rollback_app_update(f.services()).error(), c.answer);
    // A refusal comes before the announcement, so not even "app-rollback-triggered" is recorded.
    EXPECT_TRUE(f.records.empty());
    EXPECT_TRUE(f.calls.empty());
  }
}

TEST(RollbackAppUpdate, SuccessMarksTheRecordAttemptedAndSendsNoVerifyingOrPreparing) {
  Fakes f;
  // The second version must equal the running 1.0.1 for the rollback to go ahead. The first,
  // 1.0.0, is the one asked for in "find 1.0.0".
  ASSERT_TRUE(write_recovery_record({"1.0.0", "1.0.1", false}, f.env));
  ASSERT_TRUE(rollback_app_update(f.services()));
  EXPECT_EQ(f.records, (decltype(f.records){{"app-rollback-triggered",
                                             "reverting 1.0.1 -> 1.0.0 (no compatible daemon handshake within the recovery fuse)"}}));
  EXPECT_EQ(f.events, (std::vector<UpdateProgress>{{P::Downloading, 0, std::nullopt},
                                                    {P::Downloading, 3, 7},
                                                    {P::Downloading, 7, 7},
                                                    {P::Installing, 7, 7}}));
  // Prepare is still called although no event tells of it. The download uses the release that
  // find_rollback returned, 1.0.1 here, and not the version it was asked for.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"find 1.0.0", "download 1.0.1", "prepare", "stop", "install 1.0.1 7",
                                               "relaunch /root/current/corvane"}));
  // The record is kept with its flag set, so another rollback from the same record would be
  // refused as in the last row of the test above.
  EXPECT_EQ(f.recovery(), (AppUpdateRecoveryState{"1.0.0", "1.0.1", true}));
}

TEST(RollbackAppUpdate, FailuresAndWhatTheyLeave) {
  struct Case {
    std::string name;
    std::function<void(Fakes&)> arrange;
    std::string answer;
    bool attempted;
    bool restarted;
  };
  // The attempted flag turns true between prepare and stop. Failures up to the handshake leave it
  // false, so the rollback can be tried again; from the stop onwards it stays true. Unlike an
  // install, a stop that returns an error here also leads to a restart.
  const std::vector<Case> cases{
      {"check", [](Fakes& f) { f.rollback_check_error = "status 503"; },
       "couldn't check the signed rollback manifest: status 503", false, false},
      {"missing", [](Fakes& f) { f.rollback_release.reset(); }, "the signed rollback release is unavailable", false, false},
      {"download", [](Fakes& f) { f.download_error = "cut short"; },
       "couldn't download the signed rollback release: cut short", false, false},
      {"handshake", [](Fakes& f) { f.prepare_error = "busy"; }, "busy", false, false},
      {"stop", [](Fakes& f) { f.stop_error = "still running"; },
       "couldn't install the signed rollback release: couldn't safely stop the background service for rollback: still running",
       true, true},
      {"installer", [](Fakes& f) { f.installer_error = "disk full"; },
       "couldn't install the signed rollback release: disk full", true, true},
      {"worker", [](Fakes& f) { f.throw_in_installer = true; },
       "couldn't install the signed rollback release: rollback installer task failed: worker died", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fakes f;
    c.arrange(f);
    ASSERT_TRUE(write_recovery_record({"1.0.0", "1.0.1", false}, f.env));
    auto answer = rollback_app_update(f.services());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.answer);
    // The record survives each failure with its versions unchanged; the flag is the one part that
    // may differ.
    EXPECT_EQ(f.recovery(), (AppUpdateRecoveryState{"1.0.0", "1.0.1", c.attempted}));
    EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "restart"), c.restarted ? 1 : 0);
    ASSERT_EQ(f.records.size(), 1u);  // only the announcement
  }
}

}  // namespace
}  // namespace host_updates

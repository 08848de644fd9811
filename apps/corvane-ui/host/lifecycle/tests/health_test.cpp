/*
 * Checks how the host judges whether its service is up: by waiting for it, by one look at the
 * process table, and by explaining a start that failed. Time is played by the fake process table,
 * which can give each listing its own answer, while sleeps are merely recorded. The explanation is
 * tested apart from the wait, with its evidence laid out as files and processes in a fresh Install
 * for each row.
 */
#include "host_lifecycle/health.hpp"

#include <gtest/gtest.h>

#include "lifecycle_fixture.hpp"

namespace host_lifecycle {
namespace {

namespace fs = std::filesystem;
using platform::autostart::ProcessInfo;
using testing::Install;
using Table = platform::testing::FakeSystemOps::Table;

std::string outcome(const std::expected<void, std::string>& result) { return result ? "ok" : result.error(); }

// Sixty rounds of 250 ms make the 15 seconds named in the timeout text. A failed listing is
// forgotten if a later round gets an answer; only a failure in the last round is reported.
TEST(VerifyDaemonReady, WaitsSixtyRoundsAndReportsOnlyTheLastFailure) {
  const Table none = std::vector<ProcessInfo>{};
  const Table broken = std::unexpected(std::string("probe broke"));
  const std::string timeout = "The background service was registered but did not become ready within 15 seconds.";
  struct Case {
    const char* label;
    // One scripted answer per listing; once they are used up, the fake's table answers.
    std::vector<Table> first;  // the rounds before the rest
    bool rest_broken;
    std::string result;
    std::size_t sleeps;
  };
  // A process found in round 60 has 59 sleeps behind it. If it is never found, the last round
  // sleeps too, which makes 60. A failure in round 60 returns without that last sleep, so the
  // count is 59 again.
  const Case cases[] = {
      {"up at once", {}, false, "ok", 0},
      {"up in the 60th round", std::vector<Table>(59, none), false, "ok", 59},
      {"never up", std::vector<Table>(60, none), false, timeout, 60},
      {"early failures are ignored", std::vector<Table>(59, broken), false, "ok", 59},
      {"the 60th round fails", std::vector<Table>(59, none), true,
       "Couldn't verify the background service started: autostart command `process-probe` failed (exit None): "
       "probe broke",
       59},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    install.ops.script.assign(c.first.begin(), c.first.end());
    if (c.rest_broken) {
      // After 59 scripted empty listings, this failure is what the 60th round sees.
      install.ops.table = broken;
    } else if (c.first.size() == 60) {
      install.ops.table = none;
    } else {
      // Applies to the rows that end in "ok": the service is found as soon as the scripted answers
      // run out.
      install.service_runs();
    }
    EXPECT_EQ(outcome(verify_daemon_ready({install.daemon}, install.services())), c.result);
    EXPECT_EQ(install.ops.sleeps_ms, std::vector<long>(c.sleeps, 250));
  }
}

// The wait ends with a sleep, not with another look, so the count of 60 listings must hold even
// though the next one would succeed.
TEST(VerifyDaemonReady, AProcessThatShowsUpAfterTheLastWaitIsNotSeen) {
  Install install;
  install.ops.script.assign(60, std::vector<ProcessInfo>{});
  install.service_runs();  // the 61st listing would find it
  EXPECT_NE(outcome(verify_daemon_ready({install.daemon}, install.services())), "ok");
  EXPECT_EQ(install.ops.listings, 60);
}

TEST(DaemonHealthCheck, MatchesTheImageOfTheLocatedExecutable) {
  Install install;
  // With the default name gone, the check has to find the suffixed file itself and compare
  // processes with that path.
  fs::rename(install.daemon, install.bin / "quillmoor-corvaned-x86_64");
  install.ops.table = std::vector<ProcessInfo>{install.ops.own(5, install.bin / "quillmoor-corvaned-x86_64")};
  EXPECT_EQ(daemon_health_check(install.services()), true);
  // This process has the usual service name but another path than the located file, so it doesn't
  // count.
  install.ops.table = std::vector<ProcessInfo>{install.ops.own(5, "/usr/bin/quillmoor-corvaned")};
  EXPECT_EQ(daemon_health_check(install.services()), false);
  install.ops.table = std::unexpected(std::string("no /proc"));
  EXPECT_EQ(daemon_health_check(install.services()).error(),
            "background-service health check failed: autostart command `process-probe` failed (exit None): no /proc");
}

// The rules are tried in a fixed order and the first match wins, so the rows at the top pile up
// evidence for later rules as well.
TEST(StartErrorMessage, TheFirstRuleThatAppliesExplains) {
  const RepairOutcome vanished{false,
                               "Corvane's background service executable disappeared while starting — security "
                               "software has likely quarantined it. Restore it from your antivirus quarantine (or add "
                               "an exclusion for Quillmoor Corvane), then reinstall Corvane.",
                               "reinstall"};
  // The recorded reason has no full stop of its own; the message adds it. The apostrophes here are
  // typographic, unlike those in the other texts, and the comparison is exact.
  const RepairOutcome recorded{false, "Corvane’s background service couldn’t start: port 4100 in use.", std::nullopt};
  const RepairOutcome not_up{false,
                             "Corvane's background service hasn't come up yet. It may simply still be starting — a "
                             "first launch can take a minute — so wait a moment and try again. If it keeps failing, "
                             "security software may be blocking it: add an exclusion for Quillmoor Corvane, or "
                             "reinstall Corvane.",
                             std::nullopt};
  // The caller's text comes first and brings its own full stop, then the general advice follows.
  const RepairOutcome generic{false, "boom. If this persists, restart your computer or reinstall Corvane.", std::nullopt};
  struct Case {
    const char* label;
    bool executable_gone;
    bool failure_record;
    bool marker;
    bool runs;
    const RepairOutcome& expected;
  };
  // A marker without a process means the service was registered but isn't up. Neither half is
  // enough alone: a marker with a running process, or no process and no marker, gets the general
  // text.
  const Case cases[] = {
      {"executable gone beats everything", true, true, true, false, vanished},
      {"a failure record beats the marker", false, true, true, false, recorded},
      {"marker but no process", false, false, true, false, not_up},
      {"marker and a running process", false, false, true, true, generic},
      {"no marker", false, false, false, false, generic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    if (c.executable_gone) fs::remove(install.daemon);
    if (c.failure_record) install.put_startup_failure("port 4100 in use");
    if (c.marker) install.put_marker(install.daemon.string());
    install.service_runs(c.runs);
    EXPECT_EQ(start_error_message({install.daemon}, "boom.", install.services()), c.expected);
  }
  // The messages can be pasted into the expected JSON unescaped because they hold no double quotes
  // or backslashes. A missing action is written as null, not left out.
  EXPECT_EQ(to_json(vanished).dump(), "{\"ok\":false,\"message\":\"" + vanished.message + "\",\"action\":\"reinstall\"}");
  EXPECT_EQ(to_json(generic).dump(), "{\"ok\":false,\"message\":\"" + generic.message + "\",\"action\":null}");
}

}  // namespace
}  // namespace host_lifecycle

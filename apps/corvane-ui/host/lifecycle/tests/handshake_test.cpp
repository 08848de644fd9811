/*
 * Drives prepare_for_lifecycle through a fake install and checks its result text, the phases it
 * leaves in the history, the request it sends and how often it lists processes or sleeps. A test
 * first sets up the world in Install (discovery record, scripted answer, process table), then
 * makes the call and reads the traces back. The discovery record has to be there before the call,
 * since without it no request goes out. The last test needs no install: it hands parsed JSON
 * straight to decode_prepare_response.
 */
#include "host_lifecycle/handshake.hpp"

#include <gtest/gtest.h>

#include "lifecycle_fixture.hpp"

namespace host_lifecycle {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testing::Install;

// Folds success and failure into one string, so that one comparison covers both and a mismatch
// prints the error itself.
std::string outcome(const std::expected<void, std::string>& result) { return result ? "ok" : result.error(); }

TEST(PrepareForLifecycle, WithoutADiscoveryRecordTheServiceCountsAsStopped) {
  Install install;
  EXPECT_EQ(outcome(prepare_for_lifecycle(LifecycleOperation::Restart, install.services())), "ok");
  // The inner parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(install.phases(), (Strings{"preparing", "daemon-already-stopped"}));
  EXPECT_TRUE(install.requester.requests.empty());
}

TEST(PrepareForLifecycle, BranchesOnTheAnswer) {
  // The service's error goes into the sentence word for word, so a row that changes the error must
  // build its expected text from the same string.
  auto coordination_failed_with = [](std::string_view error) {
    return "Corvane couldn't safely coordinate with its running background service: " + std::string(error) +
           ". Try again; if this persists, restart your computer.";
  };
  const std::string coordination_failed = coordination_failed_with("io: Connection reset by peer");
  const std::string timed_out =
      "Corvane's background service did not respond to the safe-shutdown request. Try again; if this persists, "
      "restart your computer.";
  struct Case {
    // Names the row in failure messages through SCOPED_TRACE.
    const char* label;
    PrepareCall answer;
    bool runs;  // whether the service's process is listed after the request
    std::string result;
    Strings phases;
    std::string last_detail;  // of the last history line; "null" for none
    // Expected number of process listings. It also picks the expected sleeps below: 20 stands for
    // a grace wait that ran to its end, any other value for no sleep at all.
    std::size_t probes;
  };
  // An accepted request is followed by up to 20 listings; running out of them still gives "ok". A
  // refusal lists nothing. With no firmware installs but 2 offline updates the text speaks of the
  // updates; otherwise it gives the sum, so 1 and 2 make 3 devices, and 0 and 0 make 0. Code
  // -32601 counts as consent without a look at the processes. After other failures and after a
  // timeout, one listing decides: process gone means "ok", process still there means an error.
  const Case cases[] = {
      {"accepted and gone", PrepareForLifecycleResponse{true, 0, 0}, false, "ok", {"preparing", "daemon-stopped"},
       "null", 1},
      {"accepted and still running", PrepareForLifecycleResponse{true, 0, 0}, true, "ok",
       {"preparing", "grace-period-elapsed"}, "null", 20},
      {"refused by offline updates", PrepareForLifecycleResponse{false, 0, 2}, true,
       "An update is being sent to 2 hearthdeck(s). Wait for it to finish before continuing.",
       {"preparing", "refused"}, "\"0 active firmware install(s), 2 offline update(s)\"", 0},
      {"refused by both", PrepareForLifecycleResponse{false, 1, 2}, true,
       "A firmware update is in progress on 3 device(s). Wait for it to finish before continuing.",
       {"preparing", "refused"}, "\"1 active firmware install(s), 2 offline update(s)\"", 0},
      {"refused with no counts", PrepareForLifecycleResponse{false, 0, 0}, true,
       "A firmware update is in progress on 0 device(s). Wait for it to finish before continuing.",
       {"preparing", "refused"}, "\"0 active firmware install(s), 0 offline update(s)\"", 0},
      {"method not found by code", PrepareFailed{"daemon returned error: -32601 Method not found: x", -32601}, true,
       "ok", {"preparing", "daemon-predates-lifecycle-api"},
       "\"daemon returned error: -32601 Method not found: x\"", 0},
      // Only the code counts: words in a message, or a failure quoting the code, are no consent.
      {"the words under another code", PrepareFailed{"daemon returned error: -32000 METHOD NOT FOUND", -32000}, true,
       coordination_failed_with("daemon returned error: -32000 METHOD NOT FOUND"), {"preparing", "coordination-failed"},
       "\"daemon returned error: -32000 METHOD NOT FOUND\"", 1},
      {"the code in a connection error", PrepareFailed{"io: -32601 method not found"}, true,
       coordination_failed_with("io: -32601 method not found"), {"preparing", "coordination-failed"},
       "\"io: -32601 method not found\"", 1},
      {"call failed, process gone", PrepareFailed{"io: Connection refused"}, false, "ok",
       {"preparing", "daemon-stopped"}, "null", 1},
      {"call failed, process runs", PrepareFailed{"io: Connection reset by peer"}, true, coordination_failed,
       {"preparing", "coordination-failed"}, "\"io: Connection reset by peer\"", 1},
      {"no answer, process gone", PrepareTimedOut{}, false, "ok", {"preparing", "daemon-stopped"}, "null", 1},
      {"no answer, process runs", PrepareTimedOut{}, true, timed_out, {"preparing", "coordination-timed-out"}, "null",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    // Lets the call get as far as the request; the scripted requester ignores what the record
    // says.
    install.put_discovery();
    install.requester.answer = c.answer;
    // Set before the call and left alone, so the table answers the same in every round.
    install.service_runs(c.runs);
    EXPECT_EQ(outcome(prepare_for_lifecycle(LifecycleOperation::Repair, install.services())), c.result);
    EXPECT_EQ(install.phases(), c.phases);
    const std::string history = install.history();
    // The search starts at the last repair record, so the null detail of the earlier "preparing"
    // line can't satisfy it. The closing brace and line feed tie the detail to the end of that
    // record, and the time is the fixed clock's.
    EXPECT_NE(history.find("\"detail\":" + c.last_detail + ",\"unixTimestamp\":1766000000}\n",
                           history.rfind("{\"operation\":\"repair\"")),
              std::string::npos)
        << history;
    // Stops the test on a mismatch, because the next lines index the first request.
    ASSERT_EQ(install.requester.requests.size(), 1u);
    EXPECT_EQ(install.requester.requests[0].first, LifecycleOperation::Repair);
    // The limit is only recorded here; the scripted requester doesn't wait, so the timeout rows
    // finish at once.
    EXPECT_EQ(install.requester.requests[0].second, std::chrono::milliseconds(4000));
    EXPECT_EQ(static_cast<std::size_t>(install.ops.listings), c.probes);
    // Each round lists first and sleeps afterwards, so 20 rounds that find the process make 20
    // sleeps of 250 ms, 5 seconds in all. A first listing without the process ends the wait before
    // any sleep.
    EXPECT_EQ(install.ops.sleeps_ms, std::vector<long>(c.probes == 20 ? 20 : 0, 250));
  }
}

// The process is found in listings 1 to 4, each followed by a sleep, and missing in the fifth:
// four sleeps, one second, instead of the full wait.
TEST(PrepareForLifecycle, TheGraceWaitEndsWhenTheServiceGoes) {
  Install install;
  install.put_discovery();
  install.requester.answer = PrepareForLifecycleResponse{true, 0, 0};
  install.service_runs();
  // Copies the table while it still holds the running process, so this must come before the table
  // is emptied on the next line. The scripted listings are used up first, then the table answers.
  install.ops.script.assign(4, install.ops.table);
  install.ops.table = std::vector<platform::autostart::ProcessInfo>{};
  EXPECT_EQ(outcome(prepare_for_lifecycle(LifecycleOperation::Restart, install.services())), "ok");
  EXPECT_EQ(install.phases(), (Strings{"preparing", "daemon-stopped"}));
  EXPECT_EQ(install.ops.sleeps_ms, std::vector<long>(4, 250));
}

// A listing that fails is neither "gone" nor "still running": the call returns the error and the
// history stays at "preparing". Both ways into the check are covered, the one after a timeout and
// the one after an acceptance.
TEST(PrepareForLifecycle, AFailedHealthCheckAnswersItsMessageWithoutARecord) {
  const std::string failed =
      "background-service health check failed: autostart command `process-probe` failed (exit None): no /proc";
  // Both elements are wrapped in PrepareCall because a braced list in a range loop needs one
  // common type.
  for (PrepareCall answer : {PrepareCall{PrepareTimedOut{}}, PrepareCall{PrepareForLifecycleResponse{true, 0, 0}}}) {
    Install install;
    install.put_discovery();
    install.requester.answer = answer;
    install.ops.table = std::unexpected(std::string("no /proc"));
    EXPECT_EQ(outcome(prepare_for_lifecycle(LifecycleOperation::Restart, install.services())), failed);
    EXPECT_EQ(install.phases(), Strings{"preparing"});
  }
}

// activeOfflineUpdates may be absent or null, and both read as 0; an unknown key such as "x" is
// ignored. Counts must fit a u32 exactly: -1, 1.5 and 4294967296, one past the largest u32, are
// errors instead of being wrapped or cut.
TEST(DecodePrepareResponse, NeedsTheTwoRequiredKeys) {
  struct Case {
    const char* json;
    // Empty when decoding must fail; then only the error text is compared.
    std::optional<std::tuple<bool, std::uint32_t, std::uint32_t>> decoded;
    const char* error;
  };
  const Case cases[] = {
      {R"({"accepted":true,"activeFirmwareInstalls":0})", std::tuple{true, 0u, 0u}, ""},
      {R"({"accepted":false,"activeFirmwareInstalls":1,"activeOfflineUpdates":2,"x":[]})", std::tuple{false, 1u, 2u}, ""},
      {R"({"accepted":false,"activeFirmwareInstalls":1,"activeOfflineUpdates":null})", std::tuple{false, 1u, 0u}, ""},
      {R"({"activeFirmwareInstalls":0})", std::nullopt, "missing field `accepted`"},
      {R"({"accepted":true})", std::nullopt, "missing field `activeFirmwareInstalls`"},
      {R"({"accepted":"yes","activeFirmwareInstalls":0})", std::nullopt, "invalid type for `accepted`: expected a boolean"},
      {R"({"accepted":true,"activeFirmwareInstalls":-1})", std::nullopt, "invalid type for `activeFirmwareInstalls`: expected a u32"},
      {R"({"accepted":true,"activeFirmwareInstalls":4294967296})", std::nullopt, "invalid type for `activeFirmwareInstalls`: expected a u32"},
      {R"({"accepted":true,"activeFirmwareInstalls":0,"activeOfflineUpdates":1.5})", std::nullopt, "invalid type for `activeOfflineUpdates`: expected a u32"},
      {R"(null)", std::nullopt, "invalid type: expected struct PrepareForLifecycleResponse"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_prepare_response(nlohmann::json::parse(c.json));
    if (c.decoded) {
      ASSERT_TRUE(decoded.has_value()) << c.json << ": " << decoded.error();
      // The tie holds references to the decoded fields, so the three are compared in this order
      // with the tuple's values.
      EXPECT_EQ(std::tie(decoded->accepted, decoded->active_firmware_installs, decoded->active_offline_updates),
                *c.decoded)
          << c.json;
    } else {
      EXPECT_EQ(decoded.error(), c.error) << c.json;
    }
  }
}

}  // namespace
}  // namespace host_lifecycle

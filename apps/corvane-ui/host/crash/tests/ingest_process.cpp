// The client's HTTPS delivery against the ingest stand-in: the real TLS, key header and answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host_crash/https_transport.hpp"
#include "platform/crash_scrub.hpp"
#include "platform/ui_error_report.hpp"
#include "ingest_standin.hpp"
#include "scratch_dir.hpp"

namespace host_crash {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchDir;
using platform::testing::write_file;

constexpr const char* kInstallId = "0b6f1c3e-6a43-4f0e-9a57-3c1d2e4f5a6b";

using testing::IngestStandIn;

struct Fixture {
  ScratchDir dir;
  platform::UserPaths paths{dir / "settings", dir / "cache", dir / "logs"};
  IngestStandIn ingest{dir.path()};

  Fixture() {
    fs::create_directories(paths.settings_dir);
    write_file(paths.settings_dir / "preferences.json",
               R"({"schema_version":1,"telemetry":{"crash_reports":true,"usage_telemetry":false}})");
  }
  // The key can be replaced to play a client the server refuses. An hour's retry delay keeps a
  // timed retry out of a test's run, so what is delivered comes from a capture, a start or a
  // shutdown.
  ClientOptions options(const std::string& key = testing::kIngestKey) {
    ClientOptions o{paths, kInstallId, platform::crash::parse_endpoint(ingest.endpoint(key)),
                    https_transport(ingest.fetch())};
    o.retry_after = std::chrono::hours(1);
    o.flush_limit = std::chrono::seconds(20);
    return o;
  }
  // Opens the outbox directory afresh and counts what is on disk. The tests call it once the
  // client's scope has ended, so no delivery is still changing it.
  std::size_t waiting() const { return Outbox(paths.cache_dir / "crash-reports" / "outbox").entries().size(); }
};

// The message carries a token and a home path, the frame a host and a query, so the scrubbing has
// something to remove in each place.
platform::crash::Event page_error() {
  return platform::crash::sanitize_ui_error_report(
      {"TypeError", "token abc123 for /home/alice", platform::crash::UiErrorMechanism::OnError,
       {{"render", "https://tauri.localhost/assets/index-1a2b.js?v=3", 10, 2}}});
}

TEST(CrashIngest, OneScrubbedEventArrivesOverHttpsWithTheKey) {
  Fixture f;
  {
    Client client(f.options());
    client.capture(page_error());
    const auto accepted = f.ingest.next_event();
    ASSERT_EQ(accepted.value("event", ""), "accepted") << accepted.dump();
    const auto& body = accepted["body"];
    EXPECT_EQ(body["tags"], (nlohmann::json{{"install_id", kInstallId}}));
    EXPECT_EQ(body["exception"]["values"][0]["mechanism"]["type"], "ui.onerror");
    EXPECT_TRUE(body["exception"]["values"][0]["value"].get<std::string>().starts_with("<redacted:"));
    EXPECT_EQ(body["exception"]["values"][0]["stacktrace"]["frames"][0]["filename"], "index-1a2b.js");
    // Searches the whole body as text, so a leak in a field not checked above is found too.
    for (const char* leak : {"alice", "abc123", "tauri.localhost"})
      EXPECT_EQ(body.dump().find(leak), std::string::npos) << leak;
    // An accepted request yields two lines: the event itself, then the status answered.
    EXPECT_EQ(f.ingest.next_event().value("status", 0), 200);
  }
  EXPECT_EQ(f.waiting(), 0u);
}

TEST(CrashIngest, A503KeepsTheEntryAndAWrongKeyIsRefusedAndDropped) {
  Fixture f;
  // The fault must be in place before the client starts, or the first delivery could succeed.
  write_file(f.ingest.faults(), R"({"status":503})");
  {
    Client client(f.options());
    client.capture(page_error());
    EXPECT_EQ(f.ingest.next_event().value("status", 0), 503);
  }
  EXPECT_EQ(f.waiting(), 1u);
  write_file(f.ingest.faults(), "{}");
  {
    // Captures nothing: the only entry to send is the one the first client left on disk.
    Client client(f.options("ffffffffffffffffffffffffffffffff"));
  }
  // If no line comes in time, next_event returns a discarded value, on which value() throws, so
  // the loop below cannot run forever.
  auto answered = f.ingest.next_event();
  while (answered.value("status", 0) == 503) answered = f.ingest.next_event();  // the first run's last pass
  EXPECT_EQ(answered.value("status", 0), 401);
  EXPECT_EQ(f.waiting(), 0u);  // refused: given up, not retried forever
}

}  // namespace
}  // namespace host_crash

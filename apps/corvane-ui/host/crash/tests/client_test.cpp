/*
 * Tests the crash client from capture to delivery, along with the outbox and the OS context,
 * without any network. Fixture supplies scratch folders and options whose transport is a
 * FakeIngest, which records bodies and plays back chosen answers. Most client tests run the client
 * in an inner block, so that it is destroyed before the bodies and the outbox are examined.
 */
#include "host_crash/client.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/crash_scrub.hpp"
#include "platform/ui_error_report.hpp"
#include "scratch_dir.hpp"

namespace host_crash {
namespace {

using platform::testing::ScratchDir;
using platform::testing::write_file;

constexpr const char* kAllowed = R"({"schema_version":1,"telemetry":{"crash_reports":true,"usage_telemetry":false}})";
constexpr const char* kRefused = R"({"schema_version":1,"telemetry":{"crash_reports":false,"usage_telemetry":false}})";
constexpr const char* kInstallId = "0b6f1c3e-6a43-4f0e-9a57-3c1d2e4f5a6b";

// Answers the statuses it is given in turn, the last one from then on, and keeps what it was sent.
struct FakeIngest {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<long>> answers;
  std::vector<std::string> bodies;

  // The lambda keeps a pointer to this object, so the FakeIngest must outlive the client using it.
  // It runs under the mutex because wait_for may be reading bodies from the test's thread.
  Transport transport() {
    return [this](const platform::crash::Endpoint&, const std::string& body) {
      std::lock_guard lock(mutex);
      bodies.push_back(body);
      changed.notify_all();
      // No answers at all means success; a nullopt in the list stands for a post that got no
      // status.
      if (answers.empty()) return std::optional<long>(200);
      auto answer = answers.front();
      if (answers.size() > 1) answers.erase(answers.begin());
      return answer;
    };
  }
  // Returns false after 20 seconds without enough bodies, so a lost event fails the test and
  // doesn't hang it.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return bodies.size() >= count; });
  }
};

struct Fixture {
  ScratchDir dir;
  platform::UserPaths paths{dir / "settings", dir / "cache", dir / "logs"};
  FakeIngest ingest;

  // Writes no preferences file: until consent is called, the fixture is a user who has never
  // answered.
  Fixture() {
    std::filesystem::create_directories(paths.settings_dir);
    write_file(dir / "os-release", "PRETTY_NAME=\"Debian\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
  }
  // Pass std::nullopt for a client without an endpoint; leaving the argument out gives a valid
  // one.
  ClientOptions options(std::optional<platform::crash::Endpoint> endpoint = endpoint_()) {
    ClientOptions o{paths, kInstallId, std::move(endpoint), ingest.transport()};
    // An hour is far longer than the waits in these tests, which keeps timed retries out of the
    // results.
    o.retry_after = std::chrono::hours(1);
    o.flush_limit = std::chrono::seconds(10);
    o.os_release = dir / "os-release";
    return o;
  }
  static platform::crash::Endpoint endpoint_() {
    // It only has to parse, as the fake transport ignores the endpoint it is given.
    return *platform::crash::parse_endpoint("https://0123456789abcdef0123456789abcdef@127.0.0.1:1/3");
  }
  std::vector<std::filesystem::path> outbox() const {
    return Outbox(paths.cache_dir / "crash-reports" / "outbox").entries();
  }
  void consent(const char* text) { write_file(paths.settings_dir / "preferences.json", text); }
};

// Carries a user name in the message and a query string in the URL, so that tests can check that
// neither gets through.
platform::crash::Event page_error(std::string message = "secret in /home/alice/notes") {
  return platform::crash::sanitize_ui_error_report(
      {"TypeError", std::move(message), platform::crash::UiErrorMechanism::OnError,
       {{"boom", "https://tauri.localhost/assets/index.js?x=1", 3, 4}}});
}

TEST(CrashClient, DeliversOneScrubbedEventWithTheDisclosedFieldsOnly) {
  Fixture f;
  f.consent(kAllowed);
  {
    Client client(f.options());
    client.capture(page_error());
    ASSERT_TRUE(f.ingest.wait_for(1));
  }
  ASSERT_EQ(f.ingest.bodies.size(), 1u);
  const auto event = nlohmann::json::parse(f.ingest.bodies.front());
  // Comparing whole objects makes an extra tag or context field fail the test, not only a wrong
  // one.
  EXPECT_EQ(event["tags"], (nlohmann::json{{"install_id", kInstallId}}));
  EXPECT_EQ(event["contexts"], (nlohmann::json{{"os", {{"name", "Debian GNU/Linux"}, {"version", "12"}}}}));
  EXPECT_EQ(event["release"], "1.0.1");
  EXPECT_EQ(event["platform"], "javascript");
  EXPECT_EQ(event["event_id"].get<std::string>().size(), 32u);
  const auto& exception = event["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "TypeError");
  // The digest is of the message with the user name already replaced, so it doesn't vary with who
  // the user is.
  EXPECT_EQ(exception["value"], platform::crash::redacted_digest("secret in /home/<user>/notes"));
  EXPECT_EQ(exception["mechanism"], (nlohmann::json{{"type", "ui.onerror"}, {"handled", false}}));
  EXPECT_EQ(exception["stacktrace"]["frames"][0]["filename"], "index.js");
  EXPECT_EQ(f.ingest.bodies.front().find("alice"), std::string::npos);
  EXPECT_TRUE(f.outbox().empty());
}

TEST(CrashClient, WithoutConsentNothingIsKeptOrSent) {
  Fixture f;
  // The null case must come first: it tests a missing preferences file, and the later cases write
  // one into the same fixture.
  for (const char* consent : {static_cast<const char*>(nullptr), kRefused,
                              R"({"schema_version":1,"telemetry":null})"}) {
    if (consent) f.consent(consent);
    {
      Client client(f.options());
      client.capture(page_error());
      // Checked while the client is alive, since an entry that was written and later deleted would
      // also be wrong.
      EXPECT_TRUE(f.outbox().empty());
    }
    EXPECT_TRUE(f.ingest.bodies.empty());
  }
}

TEST(CrashClient, ConsentWithdrawnBeforeTheSendDeletesTheEntry) {
  Fixture f;
  f.consent(kAllowed);
  Outbox outbox(f.paths.cache_dir / "crash-reports" / "outbox");
  // Puts the entry in place directly, as if an earlier run had left it, so the client meets it
  // with consent already refused.
  ASSERT_TRUE(outbox.put("0123456789abcdef0123456789abcdef", R"({"event_id":"0123456789abcdef0123456789abcdef"})"));
  f.consent(kRefused);
  { Client client(f.options()); }
  EXPECT_TRUE(f.ingest.bodies.empty());
  EXPECT_TRUE(f.outbox().empty());
}

// Success and final refusals remove the entry; 429, server errors and no answer at all keep it for
// another try.
TEST(CrashClient, WhatTheIngestAnswersDecidesWhetherTheEntryStays) {
  const struct {
    std::optional<long> status;
    bool kept;
  } cases[] = {
      {200, false}, {202, false}, {400, false}, {401, false}, {413, false},
      {429, true},  {500, true},  {503, true},  {std::nullopt, true},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.consent(kAllowed);
    // FakeIngest repeats its last answer, so further tries within the case get the same status.
    f.ingest.answers = {c.status};
    {
      Client client(f.options());
      client.capture(page_error());
      ASSERT_TRUE(f.ingest.wait_for(1));
    }
    // In the failure message, -1 marks the case without a status.
    EXPECT_EQ(f.outbox().size(), c.kept ? 1u : 0u) << c.status.value_or(-1);
  }
}

TEST(CrashClient, AKeptEntryIsSentByTheNextRunAndUnreadableOnesAreDropped) {
  Fixture f;
  f.consent(kAllowed);
  f.ingest.answers = {503};
  {
    Client client(f.options());
    client.capture(page_error());
    ASSERT_TRUE(f.ingest.wait_for(1));
  }
  ASSERT_EQ(f.outbox().size(), 1u);
  // "0-" sorts before the zero-padded time prefix, so the broken entry comes ahead of the good one
  // and must not block it.
  write_file(f.paths.cache_dir / "crash-reports" / "outbox" / "0-broken.json", "{\"event_id\":");
  // The next run is measured from this count, so the test doesn't depend on how often the first
  // one tried.
  const auto tries = f.ingest.bodies.size();
  f.ingest.answers.clear();
  { Client client(f.options()); }
  ASSERT_EQ(f.ingest.bodies.size(), tries + 1);
  // The kept body is sent again unchanged, event id included.
  EXPECT_EQ(f.ingest.bodies.back(), f.ingest.bodies.front());
  EXPECT_TRUE(f.outbox().empty());
}

TEST(CrashClient, WithoutAnEndpointTheClientIsDisabled) {
  Fixture f;
  f.consent(kAllowed);
  {
    Client client(f.options(std::nullopt));
    EXPECT_FALSE(client.enabled());
    client.capture(page_error());
  }
  EXPECT_TRUE(f.outbox().empty());
  EXPECT_TRUE(f.ingest.bodies.empty());
}

// Ids 0 to 24 go in; with room for 20, the first five are dropped and 5 is the oldest left.
TEST(CrashOutbox, KeepsTheNewestTwentyAndRefusesWhatIsNotAnEvent) {
  ScratchDir dir;
  Outbox outbox(dir / "outbox");
  for (int i = 0; i < 25; ++i) {
    char id[33];
    // Zero-padded to 32 hex digits, the form read_outbox_entry demands; the 33rd char is the
    // terminator.
    std::snprintf(id, sizeof id, "%032x", i);
    ASSERT_TRUE(outbox.put(id, std::string("{\"event_id\":\"") + id + "\"}"));
  }
  const auto entries = outbox.entries();
  ASSERT_EQ(entries.size(), kMaxOutboxEntries);
  EXPECT_NE(entries.front().filename().string().find("00000000000000000000000000000005"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(dir / "outbox").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(entries.front()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Covers empty text, a non-object, a missing id, a malformed id, an id that isn't a string, and
  // text after the object.
  for (const char* bad : {"", "[]", "{}", R"({"event_id":"ABC"})", R"({"event_id":1})",
                          R"({"event_id":"0123456789abcdef0123456789abcdef"} x)"})
    EXPECT_EQ(read_outbox_entry(bad), std::nullopt) << bad;
  EXPECT_TRUE(read_outbox_entry(R"({"event_id":"0123456789abcdef0123456789abcdef","level":"error"})"));
}

TEST(CrashOsContext, NameAndVersionRedactedLikeLogLines) {
  EXPECT_EQ(os_context("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nHOME_URL=\"https://x\"\n"),
            (std::map<std::string, std::string>{{"name", "Debian GNU/Linux"}, {"version", "12"}}));
  // An unquoted value is read too, and a home folder in it loses its user name.
  EXPECT_EQ(os_context("NAME=/home/alice/os\n").at("name"), "/home/<user>/os");
}

}  // namespace
}  // namespace host_crash

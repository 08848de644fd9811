// The whole logging path: events through the facade, the filter, standard error and the UI log.
#include <gtest/gtest.h>

#include <map>

#include "host_logging/commands.hpp"
#include "host_logging/install.hpp"

namespace host_logging {
namespace {

namespace log = platform::log;
using Clock = std::chrono::system_clock;

// Replaces the environment, standard error and the clock, so a test sets its inputs in `env` and
// reads the output from `stderr_text`. The callbacks made by options() keep a pointer to this
// object, so it must stay in place and outlive their use.
struct Capture {
  std::map<std::string, std::string, std::less<>> env;
  std::string stderr_text;

  InstallOptions options() {
    InstallOptions o;
    // The transparent comparator std::less<> lets find() take the string_view directly. A name
    // missing from the map reads as unset, which differs from one set to an empty text.
    o.env = [this](std::string_view name) -> std::optional<std::string> {
      const auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    // Reports the whole size as written, so partial writes play no part here.
    o.stderr_write = [this](const char* data, std::size_t size) {
      stderr_text.append(data, size);
      return static_cast<ssize_t>(size);
    };
    // A fixed time, 1734577445123 ms after 1970, that is 2024-12-19T03:04:05.123Z, makes whole
    // output lines comparable.
    o.clock = [] { return Clock::time_point(std::chrono::milliseconds(1'734'577'445'123)); };
    return o;
  }
};

class Pipeline : public testing::Test {
 protected:
  // The dispatcher is shared by the whole process. It is cleared here, before the fixture's
  // members are destroyed, so that no later event runs callbacks pointing at a dead `capture`.
  void TearDown() override { log::set_dispatcher({}); }
  std::shared_ptr<UiLogRing> ring = std::make_shared<UiLogRing>();
  Capture capture;
};

// Dumps what the ring holds as JSON text; an empty ring gives "[]". The answer is dereferenced
// unchecked, because an empty argument object is a valid request.
std::string ring_text(const UiLogRing& ring) {
  return ui_logs_tail(ring, nlohmann::json::object())->dump();
}

TEST_F(Pipeline, SecretsReachNeitherOutputAndPathsOnlyTheRing) {
  // The bogus directive must be reported yet leave the other two in force. NO_COLOR keeps escape
  // codes out of the text compared below.
  capture.env = {{"CORVANE_LOG", "info,corvane_ui_lib::tray=debug,bogus=loud"}, {"NO_COLOR", "1"}};
  install(ring, capture.options());

  log::info("corvane_ui_lib::ipc", "sending request", {{"authorization", "Bearer eyJhbGciOi.s3cr3tA"}});
  log::warn("quillmoor_ipc_client", "handshake answered", {{"session_token", "qcv1_s3cr3tB"}});
  log::error("corvane_ui_lib::updates", "feed request failed: Authorization: Bearer s3cr3tC");
  log::info("corvane_ui_lib", "could not open /home/alice/Documents/notes.txt",
            {log::field("attempt", 2)});
  // Debug is below the info default, and the tray directive does not cover this target, so the
  // line must appear in neither output. The next event falls under `corvane_ui_lib::tray=debug`
  // and passes.
  log::debug("corvane_ui_lib::window", "filtered out");
  log::debug("corvane_ui_lib::tray::runtime", "tray menu rebuilt");

  const std::string ts = "2024-12-19T03:04:05.123000Z";
  // The complaint about the filter comes first, as it is written before any event. Level names are
  // right-aligned to five characters, so INFO and WARN follow two spaces and ERROR and DEBUG one.
  // The home path keeps its user name here.
  EXPECT_EQ(capture.stderr_text,
            "ignoring `bogus=loud`: invalid level `loud`, expected one of trace, debug, info, warn, "
            "error or off\n" +
                ts + "  INFO corvane_ui_lib::ipc: sending request authorization=\"Bearer <redacted>\"\n" +
                ts + "  WARN quillmoor_ipc_client: handshake answered session_token=\"<redacted>\"\n" +
                ts + " ERROR corvane_ui_lib::updates: feed request failed: Authorization: <redacted> <redacted>\n" +
                ts + "  INFO corvane_ui_lib: could not open /home/alice/Documents/notes.txt attempt=2\n" +
                ts + " DEBUG corvane_ui_lib::tray::runtime: tray menu rebuilt\n");

  const auto tail = ui_logs_tail(*ring, nlohmann::json::object());
  ASSERT_TRUE(tail.has_value());
  // Comparing dumps of ordered JSON checks the key order too, while parsing drops the layout of
  // the literal. Only the ring's copy has the user name replaced by `<user>`.
  EXPECT_EQ(tail->dump(),
            nlohmann::ordered_json::parse(R"([
    {"timestamp_ms":1734577445123,"level":"info","target":"corvane_ui_lib::ipc","message":"sending request authorization=\"Bearer <redacted>\""},
    {"timestamp_ms":1734577445123,"level":"warn","target":"quillmoor_ipc_client","message":"handshake answered session_token=\"<redacted>\""},
    {"timestamp_ms":1734577445123,"level":"error","target":"corvane_ui_lib::updates","message":"feed request failed: Authorization: <redacted> <redacted>"},
    {"timestamp_ms":1734577445123,"level":"info","target":"corvane_ui_lib","message":"could not open /home/<user>/Documents/notes.txt attempt=2"},
    {"timestamp_ms":1734577445123,"level":"debug","target":"corvane_ui_lib::tray::runtime","message":"tray menu rebuilt"}
  ])").dump());

  // `s3cr3t` occurs in all three planted secrets, and `qcv1_s` would also reveal a session token
  // cut short after its first characters.
  for (const std::string secret : {"s3cr3t", "qcv1_s"}) {
    EXPECT_EQ(capture.stderr_text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(ring_text(*ring).find(secret), std::string::npos) << secret;
  }
  EXPECT_EQ(capture.stderr_text.find("<user>"), std::string::npos);
}

// The level query and the event itself must agree: with `warn`, Info is answered as disabled and
// the event reaches neither output. A valid filter text also writes no complaint, so standard
// error stays wholly empty.
TEST_F(Pipeline, TheFacadeAsksTheFilter) {
  capture.env = {{"CORVANE_LOG", "warn"}};
  install(ring, capture.options());
  EXPECT_TRUE(log::enabled(log::Level::Error, "corvane_ui_lib"));
  EXPECT_FALSE(log::enabled(log::Level::Info, "corvane_ui_lib"));
  log::info("corvane_ui_lib", "dropped");
  EXPECT_EQ(capture.stderr_text, "");
  EXPECT_EQ(ring_text(*ring), "[]");
}

// NO_COLOR is present but empty, which counts as unset. With no filter text the default is info,
// so this event is written, its level in green (code 32).
TEST_F(Pipeline, ColourUnlessNoColorIsNonEmpty) {
  capture.env = {{"NO_COLOR", ""}};
  install(ring, capture.options());
  log::info("t", "m");
  EXPECT_NE(capture.stderr_text.find("\x1b[32m"), std::string::npos);
}

// Console lines from a page are put straight into the ring, so even with the pipeline installed
// standard error stays empty. The label "main" becomes the target "webview::main".
TEST_F(Pipeline, ConsoleLinesGoOnlyToTheRing) {
  install(ring, capture.options());
  ASSERT_TRUE(ui_console_log(*ring, "main", {{"level", "error"}, {"message", "boom"}}, Clock::now()));
  EXPECT_EQ(capture.stderr_text, "");
  EXPECT_EQ(ring->newest(1).at(0).target, "webview::main");
}

// One event more than the ring holds, sent through the facade: event 1 is dropped, and the answer
// runs from the oldest left to the newest.
TEST_F(Pipeline, ThousandAndOneEventsLeaveTheNewestThousand) {
  install(ring, capture.options());
  for (int i = 1; i <= 1001; ++i) log::info("corvane_ui_lib", "event " + std::to_string(i));
  const auto tail = ui_logs_tail(*ring, nlohmann::json::object());
  ASSERT_EQ(tail->size(), 1000u);
  EXPECT_EQ(tail->front().at("message"), "event 2");
  EXPECT_EQ(tail->back().at("message"), "event 1001");
}

}  // namespace
}  // namespace host_logging

// The follower and the write-back against the service stand-in as a child process: documents
// pushed by the service reach the appliers in order, the write-back shares the follower's
// connection, or opens one of its own for one call, and a dropped connection is followed again.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "client_test_support.hpp"
#include "host_preferences/follower.hpp"
#include "ipc_client/connect_daemon.hpp"
#include "platform/paths.hpp"
#include "service_sim.hpp"

namespace host_preferences {
namespace {

using boost::beast::http::verb;
using ipc_client::testing::LogCapture;
using ipc_client::testing::ServiceSim;
using platform::preferences::Theme;

// Appliers that note what they were asked, and let the test wait for a number of notes.
class Notes {
 public:
  // The lambdas hold a plain pointer to this object, so Notes must stay alive and in place for as
  // long as the appliers can be called.
  Appliers appliers() {
    return Appliers{
        .show_widget = [this]() -> std::expected<void, std::string> { return add("show widget"); },
        .hide_widget = [this] { (void)add("hide widget"); },
        .clear_menu_bar_reading = [this]() -> std::expected<void, std::string> { return add("clear reading"); },
        .set_theme = [this](Theme t) { (void)add("theme " + std::string(platform::preferences::theme_name(t))); },
        .rebuild_tray_menu = [this](bool items) -> std::optional<std::expected<void, std::string>> {
          // The optional is filled here, so the caller sees a rebuild that ran and succeeded.
          return add(items ? "tray with device items" : "tray without device items");
        },
        .apply_hotkeys = [this] { (void)add("apply hotkeys"); },
    };
  }
  // The count covers the notes since construction, not those since the last call, and the answer
  // may hold more than n. After 20 seconds it returns whatever has arrived, so a missing note
  // shows up as a failed comparison and not as a hang.
  std::vector<std::string> wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return notes_.size() >= n; });
    return notes_;
  }

 private:
  // Every note reports success, so the appliers never send the follower down an error path. The
  // lock ends before the notify, which lets a woken waiter take the mutex at once.
  std::expected<void, std::string> add(std::string note) {
    {
      std::lock_guard lock(mutex_);
      notes_.push_back(std::move(note));
    }
    changed_.notify_all();
    return {};
  }
  // Guards notes_, which the appliers fill while the test's thread waits and copies.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> notes_;
};

// One follower on its own loop against the stand-in.
struct Follower {
  explicit Follower(const ServiceSim& sim)
      : connect([this, &sim] {
          return ipc_client::connect_daemon(loop.io(), sim.env(), ipc_client::ClientOptions{});
        }),
        context{bridge, &known, notes.appliers(), connect,
                [this](std::chrono::milliseconds wait) { return sleep_on(loop.io(), wait); }} {}
  // Members are destroyed in reverse order, context first. Stopping the loop here keeps it from
  // running on with a context that is already gone.
  ~Follower() { loop.stop(); }

  // The order of the members matters: connect and context are built from the ones above them, and
  // context takes its appliers from notes.
  Notes notes;
  PreferencesBridge bridge;
  TallowmereKnown known;
  FollowerLoop loop;
  Connect connect;
  FollowerContext context;
};

// The raw journal, oldest entry first. Deleting "/calls" empties it, which the tests do to leave
// earlier traffic out of a comparison.
nlohmann::json calls(const ServiceSim& sim) { return sim.control(verb::get, "/calls").at("calls"); }

// The journal's entries as "<connection> <event> [method params]", connections numbered in order
// of their first appearance.
std::vector<std::string> journal(const ServiceSim& sim, const std::vector<std::string>& skip = {"system.handshake"}) {
  std::vector<std::string> out;
  std::map<int, int> numbers;
  for (const auto& entry : calls(sim)) {
    const int connection = entry.at("connection").get<int>();
    // The size is read before the insertion, so the first connection gets 1, and a known
    // connection keeps its number: ids 7, 9, 7 become #1, #2, #1. This happens before the skip
    // below, so a connection counts even if its first entry is left out.
    numbers.try_emplace(connection, static_cast<int>(numbers.size()) + 1);
    std::string line = "#" + std::to_string(numbers[connection]) + " " + entry.at("transport").get<std::string>() + " " +
                       entry.at("event").get<std::string>();
    // Entries of other events are written without method and params. A call without parameters
    // ends in "null".
    if (entry.at("event") == "call") {
      const auto method = entry.at("method").get<std::string>();
      if (std::find(skip.begin(), skip.end(), method) != skip.end()) continue;
      line += " " + method + " " + entry.at("params").dump();
    }
    out.push_back(line);
  }
  return out;
}

// Two notes come from the state at subscription. The readable documents pushed afterwards bring
// seven more, which makes the nine awaited below.
TEST(FollowerProcess, PushedDocumentsReachTheAppliersInOrderAndTheWriteBackSharesTheConnection) {
  LogCapture log;
  ServiceSim sim({"--no-device"});
  Follower follower(sim);
  follower.loop.start(follower.context);
  // The state at subscription time: the stand-in's current documents.
  EXPECT_EQ(follower.notes.wait_for(2), (std::vector<std::string>{"hide widget", "theme system"}));

  sim.post("/documents/preferences", {{"value", {{"typing_speed", {{"widget", true}, {"menu_bar", false}}}, {"theme", "dark"}}}});
  sim.post("/documents/known-devices", {{"value", {{"tallowmere", true}}}});
  sim.post("/documents/preferences", {{"value", {{"theme", "Dark"}}}});  // unreadable: skipped
  sim.post("/documents/preferences", {{"value", {{"theme", "light"}}}});
  // The last document names only a theme, yet "hide widget" is noted again: a widget setting that
  // is absent counts as off. The unreadable document adds no note between the others.
  EXPECT_EQ(follower.notes.wait_for(9),
            (std::vector<std::string>{"hide widget", "theme system", "show widget", "clear reading", "theme dark",
                                      "tray with device items", "apply hotkeys", "hide widget", "theme light"}));
  EXPECT_TRUE(log.wait_for("ignoring an unreadable document event error=\"unknown variant `Dark`, expected one of "
                           "`system`, `light`, `dark`\" doc=\"preferences\""));
  // The bridge keeps a document once its appliers have run, a moment after the last note.
  std::optional<bool> widget;
  // Waits up to 500 times 10 ms. An empty optional also differs from false, so the loop goes on
  // until the bridge really holds a document with the widget off.
  for (int i = 0; i < 500 && (widget = follower.bridge.latest_widget()) != false; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(widget, false);

  // With the journal emptied, a connection opened by the write-back would show as an "open" entry.
  // The single call line expected below therefore proves that the existing connection was used.
  sim.control(verb::delete_, "/calls");
  ASSERT_TRUE(follower.bridge.client().has_value());
  EXPECT_TRUE(send_preferences_set(follower.bridge, follower.loop.io(), follower.connect, widget_patch(true)).has_value());
  EXPECT_EQ(journal(sim), (std::vector<std::string>{"#1 uds call preferences.set {\"typing_speed\":{\"widget\":true}}"}));
  EXPECT_EQ(follower.notes.wait_for(11).back(), "theme light");  // the service's next document, applied
}

// The one-call path: while no subscription stands, the bridge has no client to lend, so
// send_preferences_set goes through connect.
TEST(FollowerProcess, WithTheSubscriptionRefusedTheWriteBackUsesAOneCallConnection) {
  LogCapture log;
  ServiceSim sim({"--no-device"});
  // The fault has to be in place before the loop starts, or the first subscription would succeed
  // and give the bridge a client.
  sim.post("/faults", {{"method", "preferences.subscribe"}, {"error", {{"code", -32000}, {"message", "not now"}}}});
  Follower follower(sim);
  follower.loop.start(follower.context);
  ASSERT_TRUE(log.wait_for("preferences subscription unavailable error=\"daemon returned error: -32000 not now\""));

  EXPECT_TRUE(send_preferences_set(follower.bridge, follower.loop.io(), follower.connect, widget_patch(false)).has_value());
  // The write-back's connection among the follower's attempts: opened, used once, closed.
  std::vector<std::string> own;
  // The close can reach the journal after the call has already answered, so the entries are polled
  // until it is the last one.
  for (int i = 0; i < 500; ++i) {
    auto entries = calls(sim);
    // Stays -1 until the write-back's call is in the journal. Until then no entry is picked and
    // the loop tries again.
    int connection = -1;
    for (const auto& e : entries)
      if (e.value("method", "") == "preferences.set") connection = e.at("connection").get<int>();
    // Each round collects from the start, otherwise entries of the previous round would appear
    // twice.
    own.clear();
    for (const auto& e : entries) {
      if (e.at("connection").get<int>() != connection) continue;
      // Open and close entries have no method, which leaves the trailing space in "uds open " and
      // "uds close ". The handshake is kept here, unlike in journal().
      own.push_back(e.at("transport").get<std::string>() + " " + e.at("event").get<std::string>() + " " +
                    e.value("method", "") + (e.contains("params") ? " " + e.at("params").dump() : ""));
    }
    if (!own.empty() && own.back().starts_with("uds close")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(own, (std::vector<std::string>{
                     "uds open ",
                     "uds call system.handshake {\"build_id\":null,\"client_kind\":\"corvane-ui\",\"client_version\":\"1.0.1\"}",
                     "uds call preferences.set {\"typing_speed\":{\"widget\":false}}",
                     "uds close ",
                 }));
  // The connection made for one call is not handed to the bridge.
  EXPECT_FALSE(follower.bridge.client().has_value());
}

// Two clients on different transports let the test cut one and watch the other.
TEST(FollowerProcess, ADroppedConnectionIsFollowedAgainWhileThePageStaysConnected) {
  LogCapture log;
  ServiceSim sim({"--no-device"});
  Follower follower(sim);
  follower.loop.start(follower.context);
  ASSERT_TRUE(log.wait_for("following the daemon's preferences and known devices"));
  // A page's connection over the WebSocket.
  ipc_client::testing::Runtime page_runtime;
  auto endpoints = ipc_client::endpoints_from(*platform::read_discovery(sim.env()));
  // Without the socket path the page's client can only take the WebSocket, so the "uds" disconnect
  // below hits the follower alone.
  endpoints.uds_path.reset();
  auto page = page_runtime.run(ipc_client::IpcClient::connect(page_runtime.io, endpoints, ipc_client::ClientOptions{}));
  ASSERT_TRUE(page.has_value());

  // Emptied after the page has connected, so that its opening entries stay out of the comparison
  // below.
  sim.control(verb::delete_, "/calls");
  sim.post("/disconnect", {{"transport", "uds"}});
  ASSERT_TRUE(log.wait_for("daemon connection closed; reconnecting error=\"daemon closed\""));
  sim.post("/documents/preferences", {{"value", {{"theme", "dark"}}}});
  // Once subscribed again, the follower gets the current document at once and the pushed one.
  const auto notes = follower.notes.wait_for(4);
  EXPECT_EQ(notes.back(), "theme dark");
  // The old connection is #1 because its close is the first entry after the emptying. The second
  // connection subscribes to both documents anew, and the page's connection adds no line.
  EXPECT_EQ(journal(sim), (std::vector<std::string>{"#1 uds close", "#2 uds open",
                                                    "#2 uds call preferences.subscribe null",
                                                    "#2 uds call devices.known.subscribe null"}));
  EXPECT_EQ(page_runtime.run(page->call(std::string("system.version"), nlohmann::json::object())).has_value(), true);
  page_runtime.release_inside(std::move(*page));
}

// Crosses the process border through a file: the service writes the preferences, and
// crash_reports_allowed reads them from the settings folder without a connection.
TEST(ConsentProcess, ReadsThePreferencesFileTheServiceWrites) {
  ServiceSim sim({"--no-device"});
  auto paths = platform::resolve_user_paths(sim.env());
  ASSERT_TRUE(paths.has_value());
  using platform::preferences::CrashConsent;
  using platform::preferences::crash_reports_allowed;
  EXPECT_EQ(crash_reports_allowed(paths->settings_dir), CrashConsent{});  // no choice yet
  struct Case {
    nlohmann::json telemetry;
    CrashConsent expected;
  };
  // The order counts: the null case follows one with both choices on, so it shows that clearing
  // the section takes the consent back.
  const Case cases[] = {
      {{{"crash_reports", true}, {"usage_telemetry", false}}, {true, false}},
      {{{"crash_reports", true}, {"usage_telemetry", true}}, {true, true}},
      {nullptr, {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.telemetry.dump());
    // The version only labels a failure, but reading it with at() also makes the test fail if the
    // answer holds no document.
    const auto version = sim.post("/documents/preferences", {{"value", {{"telemetry", c.telemetry}}}})
                             .at("document").at("version").get<int>();
    // The file is replaced at once; the control call answers after that.
    EXPECT_EQ(crash_reports_allowed(paths->settings_dir), c.expected) << "version " << version;
  }
}

}  // namespace
}  // namespace host_preferences

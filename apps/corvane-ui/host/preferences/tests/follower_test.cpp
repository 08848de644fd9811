/*
 * Tests the document follower from single events up to the whole reconnect loop and the
 * write-back. FakeHost journals the applier calls so that both their order and their absence can
 * be compared, and LogCapture does the same for log lines. The loop test replaces connecting and
 * sleeping with scripted fakes, so the backoff sequence is checked without real waits. The
 * write-back tests drive the client over a connected pair, with the test playing the daemon.
 */
#include "host_preferences/follower.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "client_test_support.hpp"

namespace host_preferences {
namespace {

namespace asio = boost::asio;
using ipc_client::IpcNotification;
using ipc_client::testing::LogCapture;
using platform::log::Level;
using platform::preferences::Theme;

// Fake appliers that write what they are asked into one journal, in order.
struct FakeHost {
  std::vector<std::string> calls;
  // False stands for a host without a tray: the rebuild answers an empty optional and leaves no
  // journal entry.
  bool tray = true;
  // Each text, when set, makes its step fail; the call is journaled first, so a failing step still
  // shows up in `calls`.
  std::optional<std::string> show_error, clear_error, tray_error;

  // The lambdas capture `this`, so the FakeHost must stay in place for as long as its appliers are
  // used.
  Appliers appliers() {
    return Appliers{
        .show_widget = [this]() -> std::expected<void, std::string> {
          calls.push_back("show widget");
          if (show_error) return std::unexpected(*show_error);
          return {};
        },
        .hide_widget = [this] { calls.push_back("hide widget"); },
        .clear_menu_bar_reading = [this]() -> std::expected<void, std::string> {
          calls.push_back("clear reading");
          if (clear_error) return std::unexpected(*clear_error);
          return {};
        },
        .set_theme = [this](Theme t) { calls.push_back("theme " + std::string(platform::preferences::theme_name(t))); },
        .rebuild_tray_menu = [this](bool items) -> std::optional<std::expected<void, std::string>> {
          if (!tray) return std::nullopt;
          calls.push_back(items ? "tray menu with device items" : "tray menu without device items");
          if (tray_error) return std::unexpected(*tray_error);
          return std::expected<void, std::string>{};
        },
        .apply_hotkeys = [this] { calls.push_back("apply hotkeys"); },
    };
  }
};

// The subscription id is fixed because handle_document_event chooses by method name and does not
// look at it.
IpcNotification event(std::string method, std::string params) {
  return {std::move(method), nlohmann::json::parse(params), "sub-1"};
}

// Joins target and text, so a comparison also pins which log target a warning went to.
std::vector<std::string> warnings(LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& e : log.events())
    if (e.level == Level::Warn) out.push_back(e.target + ": " + e.text);
  return out;
}

TEST(ApplyDocuments, KnownDevicesReachTrayAndShortcutsOnlyOnAChange) {
  struct Case {
    const char* label;
    bool tray;
    std::optional<std::string> tray_error;
    std::vector<bool> documents;
    std::vector<std::string> calls;
    std::vector<std::string> warnings;
  };
  // The flag starts out false, which is why two false documents cause no calls. In the second case
  // the first true brings both calls and the second true adds none.
  const Case cases[] = {
      {"the same flag twice", true, {}, {false, false}, {}, {}},
      {"false to true with a tray", true, {}, {true, true}, {"tray menu with device items", "apply hotkeys"}, {}},
      {"false to true without a tray", false, {}, {true}, {"apply hotkeys"}, {}},
      {"back to false", true, {}, {true, false},
       {"tray menu with device items", "apply hotkeys", "tray menu without device items", "apply hotkeys"}, {}},
      {"a failing tray still re-applies the shortcuts", true, "no menu", {true},
       {"tray menu with device items", "apply hotkeys"},
       {"corvane_ui_lib::known_devices: failed to rebuild the tray menu error=\"no menu\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Log, journal and flag are made afresh for each case, so an earlier case cannot hide a
    // missing call.
    LogCapture log;
    FakeHost host;
    host.tray = c.tray;
    host.tray_error = c.tray_error;
    PreferencesBridge bridge;
    TallowmereKnown known;
    for (bool flag : c.documents)
      handle_document_event(event("devices.known.event", std::string(R"({"version":2,"value":{"tallowmere":)") +
                                                             (flag ? "true" : "false") + "}}"),
                            bridge, &known, host.appliers());
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(warnings(log), c.warnings);
    // The last flag is kept even where the tray rebuild failed, because it is stored before the
    // rebuild is tried.
    EXPECT_EQ(known.value.load(), c.documents.back());
  }
}

TEST(ApplyDocuments, EveryPreferenceStepRunsAndTheDocumentIsKept) {
  struct Case {
    const char* label;
    std::string value;
    std::optional<std::string> show_error, clear_error;
    std::vector<std::string> calls;
    std::vector<std::string> warnings;
  };
  // An empty value takes the defaults: widget off and theme system. "clear reading" is missing
  // from that case, so the menu-bar reading counts as on by default. In the last case two steps
  // fail, yet the theme is still set and both warnings appear in step order.
  const Case cases[] = {
      {"defaults", "{}", {}, {}, {"hide widget", "theme system"}, {}},
      {"widget on, reading off, dark", R"({"typing_speed":{"widget":true,"menu_bar":false},"theme":"dark"})", {}, {},
       {"show widget", "clear reading", "theme dark"}, {}},
      {"failing steps do not stop the rest", R"({"typing_speed":{"widget":true,"menu_bar":false},"theme":"light"})",
       "no display", "no tray title", {"show widget", "clear reading", "theme light"},
       {"corvane_ui_lib::preferences: failed to apply the typing-speed widget setting error=\"no display\"",
        "corvane_ui_lib::preferences: failed to clear the menu-bar reading error=\"no tray title\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    FakeHost host;
    host.show_error = c.show_error;
    host.clear_error = c.clear_error;
    PreferencesBridge bridge;
    // Passing no known-devices flag is fine here, since a preferences event does not touch it.
    handle_document_event(event("preferences.event", R"({"version":9,"value":)" + c.value + "}"), bridge, nullptr,
                          host.appliers());
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(warnings(log), c.warnings);
    ASSERT_TRUE(bridge.latest().has_value());
    // Version 9 coming back shows that the whole document was stored, also after failing steps.
    EXPECT_EQ(bridge.latest()->version, 9u);
  }
}

TEST(ApplyDocuments, UnreadableAndForeignEventsChangeNothing) {
  LogCapture log;
  FakeHost host;
  PreferencesBridge bridge;
  TallowmereKnown known;
  const auto appliers = host.appliers();
  // A good document first, so that the checks at the end can tell "unchanged" from "never set".
  // Its applier calls are cleared from the journal below.
  handle_document_event(event("preferences.event", R"({"version":1,"value":{"typing_speed":{"widget":true}}})"), bridge,
                        &known, appliers);
  host.calls.clear();

  // Two events with a known method but a missing field, then two with methods the follower does
  // not handle. The first pair must warn and the second pair must stay silent.
  handle_document_event(event("preferences.event", R"({"version":2,"value":{"typing_test":{"chime":false}}})"), bridge,
                        &known, appliers);
  handle_document_event(event("devices.known.event", R"({"version":2,"value":{}})"), bridge, &known, appliers);
  handle_document_event(event("system.toast.event", R"({"text":"hello"})"), bridge, &known, appliers);
  handle_document_event(event("preferences.changed", R"({"version":3,"value":{}})"), bridge, &known, appliers);

  EXPECT_EQ(host.calls, std::vector<std::string>{});
  EXPECT_EQ(warnings(log), (std::vector<std::string>{
                               "corvane_ui_lib::preferences: ignoring an unreadable document event "
                               "error=\"missing field `duration_s`\" doc=\"preferences\"",
                               "corvane_ui_lib::preferences: ignoring an unreadable document event "
                               "error=\"missing field `tallowmere`\" doc=\"known-devices\"",
                           }));
  // Still the first document, although versions 2 and 3 were offered after it.
  EXPECT_EQ(bridge.latest()->version, 1u);
  EXPECT_EQ(bridge.latest_widget(), true);
  EXPECT_FALSE(known.value.load());
}

// The waits the loop asks for; the last one it is allowed never ends.
struct FakeSleep {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<long> waits;
  // The number of the wait that is held. Left at 0, the very first wait would already be held.
  std::size_t until = 0;

  // Gives up after 20 seconds and returns what there is, so a stuck loop fails the caller's
  // comparison instead of hanging the test.
  std::vector<long> wait_for_count(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return waits.size() >= n; });
    return waits;
  }
};

asio::awaitable<void> fake_sleep(FakeSleep& sleep, std::chrono::milliseconds d) {
  bool hold;
  {
    // The lock ends with this block; it must not be held across the co_await below, or the test
    // thread could not read `waits`.
    std::lock_guard lock(sleep.mutex);
    sleep.waits.push_back(static_cast<long>(d.count()));
    // Counted after the push: with `until` at 9, the first eight waits pass and the ninth is held.
    hold = sleep.waits.size() >= sleep.until;
  }
  sleep.changed.notify_all();
  auto executor = co_await asio::this_coro::executor;
  if (hold) {
    asio::steady_timer forever(executor, std::chrono::hours(24));
    co_await forever.async_wait(asio::use_awaitable);
  } else {
    // Goes once through the event loop instead of finishing in place, so the loop keeps its
    // asynchronous shape without spending real time.
    co_await asio::post(executor, asio::use_awaitable);
  }
}

// Connection attempts in the order given: an error text, or a client over a socket pair.
struct FakeConnect {
  std::mutex mutex;
  std::deque<std::function<std::expected<ipc_client::IpcClient, std::string>()>> attempts;

  // There must be an attempt left, as front() on an empty deque is undefined. The attempt runs
  // after the lock is released.
  asio::awaitable<std::expected<ipc_client::IpcClient, std::string>> next() {
    std::function<std::expected<ipc_client::IpcClient, std::string>()> attempt;
    {
      std::lock_guard lock(mutex);
      attempt = std::move(attempts.front());
      attempts.pop_front();
    }
    co_return attempt();
  }
};

// Nine scripted attempts: seven failures, one connection that works and is closed, one more
// failure. The waits, log lines and applier calls together show that the backoff grows, is capped,
// and starts again after a working connection.
TEST(SubscriptionLoop, BacksOffWhileFailingAndStartsAgainAfterAConnectionEnds) {
  LogCapture log;
  ipc_client::testing::Runtime runtime;
  FakeHost host;
  PreferencesBridge bridge;
  TallowmereKnown known;
  FakeSleep sleep;
  // Matches the nine attempts. Holding the ninth wait keeps the loop from asking for a tenth
  // attempt, which does not exist.
  sleep.until = 9;
  FakeConnect connect;
  for (int i = 0; i < 7; ++i) connect.attempts.push_back([] { return std::unexpected<std::string>("no discovery file"); });
  std::unique_ptr<ipc_client::testing::FakeService> service;
  std::promise<void> connected;
  // Runs on the event loop's side. `service` is filled before the promise is set, so the test may
  // use it once the future is ready.
  connect.attempts.push_back([&]() -> std::expected<ipc_client::IpcClient, std::string> {
    auto pair = ipc_client::testing::connected_pair(runtime.io);
    service = std::move(pair.service);
    connected.set_value();
    return std::move(pair.client);
  });
  connect.attempts.push_back([] { return std::unexpected<std::string>("no discovery file"); });

  FollowerContext context{bridge, &known, host.appliers(), [&connect] { return connect.next(); },
                          [&sleep](std::chrono::milliseconds d) { return fake_sleep(sleep, d); }};
  asio::co_spawn(runtime.io, preferences_subscription_loop(context), asio::detached);

  // Exactly seven is a stable count: the eighth attempt connects and then waits for the test's
  // answers, so no further wait can be recorded yet. 8000 doubled is over the cap, hence 15000
  // twice.
  EXPECT_EQ(sleep.wait_for_count(7), (std::vector<long>{500, 1000, 2000, 4000, 8000, 15000, 15000}));
  // The eighth attempt: both subscriptions in order with null parameters, one document, a close.
  ASSERT_EQ(connected.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // The second request is sent only after the first is answered, so frames and answers have to
  // alternate in this order.
  EXPECT_EQ(service->read_frame(), R"({"jsonrpc":"2.0","id":1,"method":"preferences.subscribe","params":null})");
  service->send(R"({"jsonrpc":"2.0","id":1,"result":{"subscription_id":"sub-1"}})");
  EXPECT_EQ(service->read_frame(), R"({"jsonrpc":"2.0","id":2,"method":"devices.known.subscribe","params":null})");
  service->send(R"({"jsonrpc":"2.0","id":2,"result":{"subscription_id":"sub-2"}})");
  service->send(R"({"jsonrpc":"2.0","method":"devices.known.event","params":{"version":2,"value":{"tallowmere":true}},"subscription":"sub-2"})");
  // This line is logged after both answers were accepted, so the close that follows ends a running
  // follow and not a half-made subscription.
  ASSERT_TRUE(log.wait_for("following the daemon's preferences and known devices"));
  service->close();

  // The ended connection resets the wait to 500; the failure after it continues with 1000.
  EXPECT_EQ(sleep.wait_for_count(9), (std::vector<long>{500, 1000, 2000, 4000, 8000, 15000, 15000, 500, 1000}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"tray menu with device items", "apply hotkeys"}));
  // The slot is emptied before each wait, so by the ninth recorded wait it must be empty.
  EXPECT_FALSE(bridge.client().has_value());
  std::vector<std::string> lines;
  // Other log targets are left out, since the client and its helpers may write lines of their own.
  for (const auto& e : log.events())
    if (e.target == kLogTarget) lines.push_back(std::string(platform::log::level_name(e.level)) + " " + e.text);
  std::vector<std::string> expected(7, "DEBUG preferences subscription unavailable error=\"no discovery file\"");
  expected.push_back("INFO following the daemon's preferences and known devices");
  expected.push_back("INFO daemon connection closed; reconnecting error=\"daemon closed\"");
  expected.push_back("DEBUG preferences subscription unavailable error=\"no discovery file\"");
  EXPECT_EQ(lines, expected);
}

TEST(WriteBack, UsesTheFollowersConnectionAndReadsTheAnswer) {
  struct Case {
    const char* label;
    std::string answer;
    std::string error;  // empty: ok
  };
  // An answer with a result can still fail: the second one lacks `value` and is turned down by the
  // parser, while the third is an error from the daemon and carries its code and message.
  const Case cases[] = {
      {"a document", R"({"jsonrpc":"2.0","id":1,"result":{"version":4,"value":{"typing_speed":{"widget":false}}}})", ""},
      {"not a document", R"({"jsonrpc":"2.0","id":1,"result":{"version":4}})", "missing field `value`"},
      {"refused", R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"invalid params: no"}})",
       "daemon returned error: -32602 invalid params: no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ipc_client::testing::Runtime runtime;
    PreferencesBridge bridge;
    auto pair = ipc_client::testing::connected_pair(runtime.io);
    // Takes the follower's place by filling the slot, so the write has a client to borrow.
    bridge.client_slot(std::move(pair.client));
    int connects = 0;
    Connect connect = [&connects]() -> asio::awaitable<std::expected<ipc_client::IpcClient, std::string>> {
      ++connects;
      co_return std::unexpected<std::string>("unused");
    };
    // The daemon's side needs its own thread, because send_preferences_set blocks this one until
    // the answer has arrived.
    std::thread service([&] {
      EXPECT_EQ(pair.service->read_frame(),
                R"({"jsonrpc":"2.0","id":1,"method":"preferences.set","params":{"typing_speed":{"widget":false}}})");
      pair.service->send(c.answer);
    });
    auto sent = send_preferences_set(bridge, runtime.io, connect, widget_patch(false));
    service.join();
    EXPECT_EQ(sent.has_value() ? "" : sent.error(), c.error);
    // With a client in the slot, `connect` must stay unused.
    EXPECT_EQ(connects, 0);
    bridge.client_slot(std::nullopt);
  }
}

// The slot is empty, so each write tries a connection of its own. Both functions return nothing,
// which leaves the warning as the only trace of the failure.
TEST(WriteBack, WithoutTheFollowersConnectionItConnectsAndLogsAFailure) {
  LogCapture log;
  ipc_client::testing::Runtime runtime;
  PreferencesBridge bridge;
  Connect connect = []() -> asio::awaitable<std::expected<ipc_client::IpcClient, std::string>> {
    co_return std::unexpected<std::string>("daemon connection failed: no discovery file");
  };
  set_widget_off(bridge, runtime.io, connect);
  toggle_widget(bridge, runtime.io, connect, true);
  EXPECT_EQ(warnings(log), (std::vector<std::string>{
                               "corvane_ui_lib::preferences: failed to switch the typing-speed widget off "
                               "error=\"daemon connection failed: no discovery file\"",
                               "corvane_ui_lib::preferences: failed to toggle the typing-speed widget "
                               "error=\"daemon connection failed: no discovery file\"",
                           }));
  EXPECT_EQ(widget_patch(true).dump(), R"({"typing_speed":{"widget":true}})");
}

}  // namespace
}  // namespace host_preferences

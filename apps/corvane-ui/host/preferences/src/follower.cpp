/*
 * Keeps the host in step with the daemon's preferences and known-device documents and sends
 * preference changes back. FollowerLoop runs preferences_subscription_loop on its own thread; each
 * round connects, subscribes to both documents, then feeds notifications through
 * handle_document_event to the appliers until the connection ends. PreferencesBridge is the state
 * shared across threads: the live client, which writers borrow, and the latest preferences
 * document. Writers block while their call runs on the same event loop, so that loop must be
 * running and must not be the calling thread.
 */
#include "host_preferences/follower.hpp"

#include <array>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/log.hpp"
#include "platform/signal_stack.hpp"

namespace host_preferences {

using platform::preferences::Theme;

void PreferencesBridge::client_slot(std::optional<ipc_client::IpcClient> client) {
  std::optional<ipc_client::IpcClient> replaced;
  {
    // `replaced` is declared outside this block so that the old client is destroyed after the
    // mutex is released, not while other threads wait for it.
    std::lock_guard lock(client_mutex_);
    replaced = std::exchange(client_, std::move(client));
  }
  // `replaced` goes here; releasing the last handle of a WebSocket starts its goodbye.
}

std::optional<ipc_client::IpcClient> PreferencesBridge::client() const {
  std::lock_guard lock(client_mutex_);
  // Hands out a copy, so a caller's handle stays usable when the follower empties the slot a
  // moment later.
  return client_;
}

void PreferencesBridge::set_latest(PreferencesDocument document) {
  std::lock_guard lock(latest_mutex_);
  latest_ = std::move(document);
}

std::optional<PreferencesDocument> PreferencesBridge::latest() const {
  std::lock_guard lock(latest_mutex_);
  return latest_;
}

std::optional<bool> PreferencesBridge::latest_widget() const {
  std::lock_guard lock(latest_mutex_);
  // Empty means no document has arrived yet, which callers can tell apart from a widget that is
  // switched off.
  if (!latest_) return std::nullopt;
  return latest_->value.typing_speed.widget;
}

// Runs the steps in a fixed order, and a failing one is logged without stopping the rest: a widget
// that cannot be shown must not hold back the theme. The document is stored last, so readers of
// the bridge see it only after the appliers have run.
void apply_preferences(const PreferencesDocument& document, PreferencesBridge& bridge, const Appliers& appliers) {
  const auto& speed = document.value.typing_speed;
  if (speed.widget) {
    if (auto shown = appliers.show_widget(); !shown)
      platform::log::warn(kLogTarget, "failed to apply the typing-speed widget setting", {{"error", shown.error()}});
  } else {
    appliers.hide_widget();
  }
  // Only switching the reading off needs work here; with `menu_bar` true nothing is called.
  if (!speed.menu_bar) {
    if (auto cleared = appliers.clear_menu_bar_reading(); !cleared)
      platform::log::warn(kLogTarget, "failed to clear the menu-bar reading", {{"error", cleared.error()}});
  }
  appliers.set_theme(document.value.theme);
  bridge.set_latest(document);
}

void apply_known_devices(const KnownDevicesDocument& document, TallowmereKnown* known, const Appliers& appliers) {
  if (!known) return;
  const bool now = document.value.tallowmere;
  // exchange stores the new flag and yields the old one in a single step, so a repeated document
  // ends here. False, true, true rebuilds the tray once.
  if (known->value.exchange(now) == now) return;
  // Two layers of result: an empty optional means there was no tray to rebuild and is not logged,
  // while an inner error is. The shortcuts are re-applied either way.
  if (auto rebuilt = appliers.rebuild_tray_menu(now); rebuilt && !*rebuilt)
    platform::log::warn(kKnownDevicesTarget, "failed to rebuild the tray menu", {{"error", rebuilt->error()}});
  appliers.apply_hotkeys();
}

namespace {

void unreadable(std::string_view doc, const platform::json::Error& error) {
  platform::log::warn(kLogTarget, "ignoring an unreadable document event",
                      {{"error", error.message}, {"doc", std::string(doc)}});
}

}  // namespace

// Methods other than these two are ignored. A document that does not parse is logged and dropped
// before any applier runs, so the previous state stays in force.
void handle_document_event(const ipc_client::IpcNotification& notification, PreferencesBridge& bridge,
                           TallowmereKnown* known, const Appliers& appliers) {
  if (notification.method == "devices.known.event") {
    auto document = platform::preferences::parse_known_devices(notification.params);
    if (!document) return unreadable("known-devices", document.error());
    apply_known_devices(*document, known, appliers);
  } else if (notification.method == "preferences.event") {
    auto document = platform::preferences::parse_preferences_document(notification.params);
    if (!document) return unreadable("preferences", document.error());
    apply_preferences(*document, bridge, appliers);
  }
}

// Doubles up to the cap: 500 ms gives 1000 ms, while 8000 ms would give 16000 ms and is held at
// 15000 ms.
std::chrono::milliseconds next_backoff(std::chrono::milliseconds backoff) {
  return std::min(backoff * 2, kMaxBackoff);
}

boost::asio::awaitable<void> sleep_on(boost::asio::io_context& io, std::chrono::milliseconds wait) {
  boost::asio::steady_timer timer(io, wait);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

namespace {

constexpr std::array<const char*, 2> kSubscriptions{"preferences.subscribe", "devices.known.subscribe"};

// Callers need only the check that the answer has the right shape; the error is flattened to its
// message.
std::expected<platform::preferences::DocSubscribeResponse, std::string> read_subscribe_answer(const nlohmann::json& value) {
  auto read = platform::preferences::parse_doc_subscribe_response(value);
  if (!read) return std::unexpected(read.error().message);
  return std::move(*read);
}

}  // namespace

// An error means the connection or a subscription failed; a value means both subscriptions worked
// and the connection has since ended. The loop relies on that difference to decide whether the
// backoff starts over.
boost::asio::awaitable<std::expected<void, std::string>> follow_daemon_documents(FollowerContext& context) {
  auto connected = co_await context.connect();
  if (!connected) co_return std::unexpected(std::move(connected.error()));
  ipc_client::IpcClient client = std::move(*connected);

  for (const char* method : kSubscriptions) {
    auto answer = co_await client.call(std::string(method), nlohmann::json(nullptr));
    if (!answer) co_return std::unexpected(answer.error().text());
    if (auto read = read_subscribe_answer(*answer); !read) co_return std::unexpected(std::move(read.error()));
  }
  // Published only after both subscriptions are answered, so writers never borrow a connection
  // that is still being set up. The local handle stays in use for reading.
  context.bridge.client_slot(client);
  platform::log::info(kLogTarget, "following the daemon's preferences and known devices");

  for (;;) {
    auto notification = co_await client.next_notification();
    if (!notification) break;
    handle_document_event(*notification, context.bridge, context.known, context.appliers);
  }
  platform::log::info(kLogTarget, "daemon connection closed; reconnecting",
                      {{"error", client.close_reason().value_or("daemon closed")}});
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<void> preferences_subscription_loop(FollowerContext& context) {
  auto backoff = kFirstBackoff;
  for (;;) {
    auto attempt = co_await follow_daemon_documents(context);
    if (attempt) {
      // A connection that worked clears the earlier failures: the next wait is 500 ms even if the
      // last one was 15000 ms.
      backoff = kFirstBackoff;
    } else {
      platform::log::debug(kLogTarget, "preferences subscription unavailable", {{"error", attempt.error()}});
    }
    // Emptied before the wait, so a write made during the backoff opens its own connection instead
    // of using the dead one.
    context.bridge.client_slot(std::nullopt);
    co_await context.sleep(backoff);
    backoff = next_backoff(backoff);
  }
}

FollowerLoop::FollowerLoop() {
  io_.emplace();
  // Without this work guard run() would return as soon as the loop had nothing pending.
  guard_.emplace(io_->get_executor());
}

FollowerLoop::~FollowerLoop() { stop(); }

// The context is held by reference and by pointer, so it must outlive the loop up to the end of
// stop().
void FollowerLoop::start(FollowerContext& context) {
  context_ = &context;
  boost::asio::co_spawn(*io_, preferences_subscription_loop(context), boost::asio::detached);
  thread_ = std::thread([this] {
    platform::install_alternate_signal_stack();
    io_->run();
    done_ = true;
  });
}

// Safe to repeat: once `io_` is gone a second call, such as the destructor's, returns at once. The
// optional `pump` runs on the calling thread before the join and can watch `done` to learn when
// the loop thread has left run().
void FollowerLoop::stop(const std::function<void(const std::atomic<bool>& done)>& pump) {
  if (!io_) return;
  guard_.reset();
  io_->stop();
  if (thread_.joinable()) {
    if (pump) pump(done_);
    thread_.join();
  }
  done_ = true;
  // The connection must go while its event loop still exists.
  if (context_) context_->bridge.client_slot(std::nullopt);
  io_.reset();
}

// The doubled braces make nlohmann build nested objects rather than arrays. Only the one key is
// sent.
nlohmann::json widget_patch(bool widget) { return {{"typing_speed", {{"widget", widget}}}}; }

namespace {

boost::asio::awaitable<std::expected<void, std::string>> send_on_loop(PreferencesBridge& bridge,
                                                                     const Connect& connect,
                                                                     nlohmann::json patch) {
  auto client = bridge.client();
  if (!client) {
    // Between the follower's attempts: a connection for this call only, released at the end.
    auto own = co_await connect();
    if (!own) co_return std::unexpected(std::move(own.error()));
    client = std::move(*own);
  }
  // The answer is parsed only to confirm that it is a document. It is not stored in the bridge;
  // `latest` changes through the follower's events.
  auto answer = co_await client->call(std::string("preferences.set"), std::move(patch));
  if (!answer) co_return std::unexpected(answer.error().text());
  auto document = platform::preferences::parse_preferences_document(*answer);
  if (!document) co_return std::unexpected(document.error().message);
  co_return std::expected<void, std::string>{};
}

}  // namespace

std::expected<void, std::string> send_preferences_set(PreferencesBridge& bridge, boost::asio::io_context& loop,
                                                      const Connect& connect, nlohmann::json patch) {
  // `connect` and `bridge` go in by reference, which holds because get() keeps this frame alive
  // until the coroutine finishes or is destroyed. Called from the loop's own thread, get() would
  // wait forever.
  auto answer = boost::asio::co_spawn(loop, send_on_loop(bridge, connect, std::move(patch)), boost::asio::use_future);
  try {
    return answer.get();
  } catch (const std::exception&) {
    return std::unexpected("the preferences follower has stopped");
  }
}

void set_widget_off(PreferencesBridge& bridge, boost::asio::io_context& loop, const Connect& connect) {
  if (auto sent = send_preferences_set(bridge, loop, connect, widget_patch(false)); !sent)
    platform::log::warn(kLogTarget, "failed to switch the typing-speed widget off", {{"error", sent.error()}});
}

// `current` is the state the caller sees, so true sends `widget: false`.
void toggle_widget(PreferencesBridge& bridge, boost::asio::io_context& loop, const Connect& connect, bool current) {
  if (auto sent = send_preferences_set(bridge, loop, connect, widget_patch(!current)); !sent)
    platform::log::warn(kLogTarget, "failed to toggle the typing-speed widget", {{"error", sent.error()}});
}

}  // namespace host_preferences

#pragma once
// Following the service's preferences and known-devices documents on a connection of the host's
// own, applying each document to what the host owns, and the write-back of the two preference
// changes the host itself makes (the tray's widget item, closing the widget window).

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "ipc_client/client.hpp"
#include "platform/preferences.hpp"

namespace host_preferences {

inline constexpr std::string_view kLogTarget = "corvane_ui_lib::preferences";
inline constexpr std::string_view kKnownDevicesTarget = "corvane_ui_lib::known_devices";

using PreferencesDocument = platform::preferences::Versioned<platform::preferences::Preferences>;
using KnownDevicesDocument = platform::preferences::Versioned<platform::preferences::KnownDevices>;

// The follower's live connection and the last preferences document it applied. Each slot has
// its own lock; neither is held across a wait, and never both at once.
class PreferencesBridge {
 public:
  // Replaces the connection; the replaced handle is released outside the lock.
  void client_slot(std::optional<ipc_client::IpcClient> client);
  std::optional<ipc_client::IpcClient> client() const;

  void set_latest(PreferencesDocument document);
  std::optional<PreferencesDocument> latest() const;
  // `widget` of `typing_speed` of the latest document; none before the first one.
  std::optional<bool> latest_widget() const;

 private:
  mutable std::mutex client_mutex_;
  std::optional<ipc_client::IpcClient> client_;
  mutable std::mutex latest_mutex_;
  std::optional<PreferencesDocument> latest_;
};

// Whether the service has ever seen a Tallowmere on this computer; the follower is its only writer.
struct TallowmereKnown {
  std::atomic<bool> value{false};
};

// What applying a document reaches. Each answers on the caller's thread after the work is done
// where it belongs (the event loop).
struct Appliers {
  std::function<std::expected<void, std::string>()> show_widget;
  std::function<void()> hide_widget;
  std::function<std::expected<void, std::string>()> clear_menu_bar_reading;
  std::function<void(platform::preferences::Theme)> set_theme;
  // None when there is no tray icon; otherwise the outcome of setting the rebuilt menu.
  std::function<std::optional<std::expected<void, std::string>>(bool with_device_items)> rebuild_tray_menu;
  std::function<void()> apply_hotkeys;
};

// Every step on every document; a failing step does not stop the others.
void apply_preferences(const PreferencesDocument& document, PreferencesBridge& bridge, const Appliers& appliers);
// Only a change of the flag reaches the tray and the shortcuts.
void apply_known_devices(const KnownDevicesDocument& document, TallowmereKnown* known, const Appliers& appliers);
// One notification of the follower's connection: the two document events are read and applied,
// an unreadable one is logged and skipped, any other method is dropped.
void handle_document_event(const ipc_client::IpcNotification& notification, PreferencesBridge& bridge,
                           TallowmereKnown* known, const Appliers& appliers);

using Connect = std::function<boost::asio::awaitable<std::expected<ipc_client::IpcClient, std::string>>()>;
using Sleep = std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)>;

struct FollowerContext {
  PreferencesBridge& bridge;
  TallowmereKnown* known;
  Appliers appliers;
  Connect connect;
  Sleep sleep;
};

inline constexpr std::chrono::milliseconds kFirstBackoff{500};
inline constexpr std::chrono::milliseconds kMaxBackoff{15000};
std::chrono::milliseconds next_backoff(std::chrono::milliseconds backoff);
// A real wait on `io`.
boost::asio::awaitable<void> sleep_on(boost::asio::io_context& io, std::chrono::milliseconds wait);

// One attempt: connect, subscribe to both documents, apply notifications until the connection
// ends (ok) or an error text when connecting or subscribing failed.
boost::asio::awaitable<std::expected<void, std::string>> follow_daemon_documents(FollowerContext& context);
// Attempts for ever, waiting between them with the back-off.
boost::asio::awaitable<void> preferences_subscription_loop(FollowerContext& context);

// The follower's own event loop, on a thread of its own: its connection and every call made on
// it live there. Stopping abandons whatever the follower is waiting for.
class FollowerLoop {
 public:
  FollowerLoop();
  ~FollowerLoop();
  FollowerLoop(const FollowerLoop&) = delete;
  FollowerLoop& operator=(const FollowerLoop&) = delete;

  boost::asio::io_context& io() { return *io_; }
  // Starts the loop's thread running `preferences_subscription_loop`; `context` must outlive it.
  void start(FollowerContext& context);
  // Ends the thread. `pump` runs while waiting (the caller's event loop, so that work the
  // follower posted there can finish); it must return soon after `done` turns true.
  void stop(const std::function<void(const std::atomic<bool>& done)>& pump = {});

 private:
  std::optional<boost::asio::io_context> io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  FollowerContext* context_ = nullptr;
};

// The patch the host sends: {"typing_speed": {"widget": <widget>}}.
nlohmann::json widget_patch(bool widget);

// "preferences.set" with `patch`, on the follower's connection when it has one, else on a
// connection of its own for this one call. Runs on `loop` and blocks the caller until it ends,
// so it must not be called on that loop's thread.
std::expected<void, std::string> send_preferences_set(PreferencesBridge& bridge, boost::asio::io_context& loop,
                                                      const Connect& connect, nlohmann::json patch);
void set_widget_off(PreferencesBridge& bridge, boost::asio::io_context& loop, const Connect& connect);
void toggle_widget(PreferencesBridge& bridge, boost::asio::io_context& loop, const Connect& connect, bool current);

}  // namespace host_preferences

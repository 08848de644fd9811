#pragma once
// An icon in the desktop's tray: a StatusNotifierItem on the session bus with a dbusmenu menu.
// An icon exists only when a tray host has taken it: without a StatusNotifierWatcher that has a
// host registered, creation fails and the program goes on without a tray.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace shell::plugins {

enum class MouseButton { Left, Middle, Right };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  MouseButton button = MouseButton::Left;
  bool released = true;  // for clicks: reported once the button is up
};

struct TrayMenuEntry {
  std::string id;    // what the menu handler receives; empty for a separator
  std::string text;
  bool separator = false;
  bool operator==(const TrayMenuEntry&) const = default;
};

// Straight (not premultiplied) RGBA, row by row.
struct TrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct TrayIconOptions {
  std::string id;
  std::string title;  // the item's name as tray hosts list it
  TrayImage icon;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  // Whether the primary button opens the menu; when not, it reports a click instead.
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu_event;
  std::function<void(const TrayIconEvent&)> on_icon_event;
};

inline constexpr std::string_view kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr std::string_view kItemPath = "/StatusNotifierItem";
inline constexpr std::string_view kMenuPath = "/MenuBar";

// One icon. Every call belongs to the thread of the default main context.
class TrayIcon {
 public:
  // `bus` null: the session bus.
  static std::expected<std::unique_ptr<TrayIcon>, std::string> create(TrayIconOptions options,
                                                                      GDBusConnection* bus = nullptr);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const;
  const std::string& bus_name() const;  // the item's well-known name on the bus
  std::expected<void, std::string> set_menu(std::vector<TrayMenuEntry> menu);
  // The text shown beside the icon (none clears it).
  std::expected<void, std::string> set_title(std::optional<std::string> title);
  const std::vector<TrayMenuEntry>& menu() const;
  // Registers the item with the watcher now on the bus (one that came back after it left, say)
  // and checks that a tray host shows it.
  std::expected<void, std::string> register_with_watcher();

  struct Impl;

 private:
  explicit TrayIcon(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Keeps the program's icons by id; creation and changes run on the main thread.
class TrayPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "tray"; }
  std::expected<TrayIcon*, std::string> create(App& app, TrayIconOptions options);
  TrayIcon* by_id(std::string_view id);
  // Watches the session bus for a tray (the watcher's name, a host registering with it): each
  // time one appears, every icon registers again, then `on_tray_appeared` runs (on the main
  // thread), so a program that started before its desktop's tray can still make its icon.
  std::expected<void, std::string> initialize(App& app) override;
  void on_tray_appeared(std::function<void()> handler) { on_tray_appeared_ = std::move(handler); }
  // When the watcher leaves the bus (the desktop's panel ended); on the main thread.
  void on_tray_gone(std::function<void()> handler) { on_tray_gone_ = std::move(handler); }
  void exiting(App& app) override;

 private:
  void tray_appeared();
  std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> icons_;
  std::function<void()> on_tray_appeared_;
  std::function<void()> on_tray_gone_;
  GDBusConnection* bus_ = nullptr;
  unsigned watch_ = 0;
  unsigned host_signal_ = 0;
  std::string watcher_owner_;  // the unique name of the watcher now on the bus, if any
  bool watcher_seen_ = false;
};

}  // namespace shell::plugins

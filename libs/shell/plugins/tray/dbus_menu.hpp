#pragma once
// A tray icon's flat menu, exported on a bus connection in the dbusmenu form that tray hosts read
// (com.canonical.dbusmenu). The export is in place when `export_on` returns, so an icon can tell
// the tray about itself only once its menu can be asked for.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugins/tray.hpp"

namespace shell::plugins {

class DbusMenu {
 public:
  // `on_activate` gets the id of the entry a host clicked. Calls come on the thread of the
  // default main context.
  static std::expected<std::unique_ptr<DbusMenu>, std::string> export_on(
      GDBusConnection* bus, std::string_view path, std::vector<TrayMenuEntry> entries,
      std::function<void(const std::string& entry_id)> on_activate);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // Replaces the entries; hosts hear of the new layout and its fresh item ids, so a click on an
  // entry of the old menu selects nothing.
  void set_entries(std::vector<TrayMenuEntry> entries);

  struct Impl;

 private:
  explicit DbusMenu(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell::plugins

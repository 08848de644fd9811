#pragma once
// The in-memory UI log: the newest host events and console lines of the user interface, read back
// by the logs page. Redacted on the way in; nothing of it is written to disk.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/log.hpp"

namespace host_logging {

inline constexpr std::size_t kUiLogCapacity = 1000;

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Milliseconds since 1970-01-01 UTC; 0 for a time before it.
std::uint64_t unix_millis(std::chrono::system_clock::time_point at);

struct UiLogEntry {
  std::uint64_t timestamp_ms = 0;
  platform::log::Level level = platform::log::Level::Info;
  std::string target;
  std::string message;

  friend bool operator==(const UiLogEntry&, const UiLogEntry&) = default;
};

// {"timestamp_ms", "level", "target", "message"}, in that order, the level in lower case.
nlohmann::ordered_json to_json(const UiLogEntry& entry);

// The newest entries, at most kUiLogCapacity; owned by the caller (start-up keeps it in the
// application's managed state) and shared by every thread that logs.
class UiLogRing {
 public:
  UiLogRing();

  // Appends the entry as it is, evicting the oldest one when full.
  void append(UiLogEntry entry);
  // The newest `count` entries (all when fewer are held), oldest first.
  std::vector<UiLogEntry> newest(std::size_t count) const;

 private:
  mutable std::mutex mutex_;
  std::vector<UiLogEntry> slots_;  // room for kUiLogCapacity, reserved once
  std::size_t oldest_ = 0;         // index of the oldest entry once the ring is full
};

// Redacts the entry's message (secrets, then paths) and appends the entry.
void ui_log_push(UiLogRing& ring, UiLogEntry entry);

// Turns an admitted host event into an entry and pushes it.
void ui_log_on_event(UiLogRing& ring, const platform::log::Event& event,
                     std::chrono::system_clock::time_point at);

}  // namespace host_logging

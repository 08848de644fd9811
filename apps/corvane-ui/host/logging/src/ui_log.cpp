/*
 * Keeps recent log entries in a fixed-size ring shared between threads and converts them to JSON.
 * Host events and console messages both enter through ui_log_push, which redacts the message
 * before the ring's lock is taken; append itself stores what it is given.
 */
#include "host_logging/ui_log.hpp"

#include <algorithm>

#include "platform/log_redaction.hpp"
#include "platform/path_redaction.hpp"

namespace host_logging {

std::uint64_t unix_millis(std::chrono::system_clock::time_point at) {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

nlohmann::ordered_json to_json(const UiLogEntry& entry) {
  // The ordered type keeps insertion order; the plain json type would sort the keys by name.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["timestamp_ms"] = entry.timestamp_ms;
  json["level"] = platform::log::level_name_lower(entry.level);
  json["target"] = entry.target;
  json["message"] = entry.message;
  return json;
}

UiLogRing::UiLogRing() { slots_.reserve(kUiLogCapacity); }

void UiLogRing::append(UiLogEntry entry) {
  std::lock_guard lock(mutex_);
  if (slots_.size() < kUiLogCapacity) {
    slots_.push_back(std::move(entry));
    return;
  }
  // Once full, the oldest slot is overwritten in place: entry 1001 lands in slot 0 and `oldest_`
  // becomes 1, now the slot of entry 2.
  slots_[oldest_] = std::move(entry);
  oldest_ = (oldest_ + 1) % kUiLogCapacity;
}

std::vector<UiLogEntry> UiLogRing::newest(std::size_t count) const {
  std::lock_guard lock(mutex_);
  const std::size_t held = slots_.size();
  const std::size_t n = std::min(count, held);
  std::vector<UiLogEntry> out;
  out.reserve(n);
  // While the ring fills, `oldest_` is 0 and slots are in order. After 1001 entries, newest(2)
  // takes i = 998 and 999, which map to slots 999 and 0: entries 1000 and 1001. An empty ring
  // never enters the loop, so there is no modulo by zero.
  for (std::size_t i = held - n; i < held; ++i) out.push_back(slots_[(oldest_ + i) % held]);
  return out;
}

void ui_log_push(UiLogRing& ring, UiLogEntry entry) {
  entry.message = platform::path_redaction::redact_paths(platform::logs::redact_line(entry.message));
  ring.append(std::move(entry));
}

void ui_log_on_event(UiLogRing& ring, const platform::log::Event& event,
                     std::chrono::system_clock::time_point at) {
  ui_log_push(ring, UiLogEntry{unix_millis(at), event.level, std::string(event.target),
                               platform::log::event_text(event)});
}

}  // namespace host_logging

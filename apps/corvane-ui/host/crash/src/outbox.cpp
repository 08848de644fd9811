/*
 * Keeps events waiting to be sent as one JSON file each in a private folder. The time at the start
 * of each name makes sorted order the order of arrival, which put relies on to drop the oldest and
 * entries to list them oldest first.
 */
#include "host_crash/outbox.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/atomic_write.hpp"
#include "platform/strict_json.hpp"

namespace host_crash {
namespace {

bool is_event_id(std::string_view id) {
  return id.size() == 32 &&
         std::ranges::all_of(id, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Microseconds since the epoch, zero-padded, so that names sort by the time they were taken.
std::string time_prefix() {
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  char text[24];
  std::snprintf(text, sizeof text, "%020lld", static_cast<long long>(now.count()));
  return text;
}

}  // namespace

// Returns the text unchanged if it is a JSON object whose event_id is 32 lowercase hex digits;
// anything else gives nullopt.
std::optional<std::string> read_outbox_entry(std::string_view text) {
  auto value = platform::json::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  const auto* id = value->find("event_id");
  if (!id || id->value.kind != platform::json::Kind::String || !is_event_id(id->value.text)) return std::nullopt;
  return std::string(text);
}

std::expected<void, std::string> Outbox::put(std::string_view event_id, std::string_view body) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) return std::unexpected("could not create " + folder_.string() + ": " + error.message());
  ::chmod(folder_.c_str(), 0700);
  auto waiting = entries();
  // Makes room before writing, so the new entry fits within the limit. The list shrinks even when
  // a file can't be deleted, so the loop ends regardless.
  while (waiting.size() >= kMaxOutboxEntries) {
    remove(waiting.front());
    waiting.erase(waiting.begin());
  }
  const auto target = folder_ / (time_prefix() + "-" + std::string(event_id) + ".json");
  if (auto written = platform::write_atomically(target, body); !written)
    return std::unexpected(written.error().debug());
  return {};
}

std::vector<std::filesystem::path> Outbox::entries() const {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  // A missing folder sets error and yields an empty list, not an exception.
  for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == ".json" && it->is_regular_file()) found.push_back(it->path());
  std::ranges::sort(found);
  return found;
}

void Outbox::remove(const std::filesystem::path& entry) const {
  std::error_code ignored;
  std::filesystem::remove(entry, ignored);
}

}  // namespace host_crash

#pragma once
// The process-wide lifecycle lock, and the trail of lifecycle records: the latest record and a
// short history in the configuration folder. Nothing in the program reads them back; they are
// for people looking into what a restart, repair or update did.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/paths.hpp"

namespace host_lifecycle {

enum class LifecycleOperation { Update, Restart, Repair, Uninstall };

// "update", "restart", "repair", "uninstall"
std::string_view operation_text(LifecycleOperation operation);

// Held by every step that stops, starts or replaces the service, for the whole step, and only
// on blocking threads. Created on first use.
std::mutex& lifecycle_lock();

inline constexpr std::string_view kStatusFileName = "last-lifecycle-status.json";
inline constexpr std::string_view kHistoryFileName = "lifecycle-history.jsonl";
// The history is cut back to the last 50 lines once it passes 100.
inline constexpr std::size_t kHistoryLimit = 100;
inline constexpr std::size_t kHistoryKept = 50;

struct LifecycleRecord {
  LifecycleOperation operation;
  std::string phase;
  std::optional<std::string> detail;
  std::uint64_t unix_timestamp = 0;
};

// Whole seconds since 1970, rounded down; 0 for earlier times.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);

// {"operation", "phase", "detail", "unixTimestamp"}: two-space indent, no final line break.
std::string pretty_record(const LifecycleRecord& record);
// The same on one line without spaces.
std::string compact_record(const LifecycleRecord& record);
// The history after appending `line`: unchanged but for the new line up to 100 lines, else the
// last 50 lines joined by line feeds with a final one.
std::string next_history(std::string_view history, std::string_view line);

// Writes the record to both files, each replaced whole, under the history's file lock; earlier
// history lines that are not records are dropped. Best-effort: it never fails and reports
// nothing.
void write_lifecycle_record(LifecycleOperation operation, std::string_view phase,
                            std::optional<std::string> detail,
                            const platform::Environment& env = platform::process_environment(),
                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace host_lifecycle

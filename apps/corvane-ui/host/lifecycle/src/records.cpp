/*
 * Keeps a trace of lifecycle operations in the settings folder: a status file with the latest
 * record and a history with one JSON record per line. write_lifecycle_record builds the record,
 * replaces the status file, then reads the history, drops unreadable lines, appends the new one
 * and writes it back, all under the history's file lock. The mutex from lifecycle_lock is separate
 * and is not taken here.
 */
#include "host_lifecycle/records.hpp"

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/atomic_write.hpp"
#include "platform/file_lock.hpp"
#include "platform/fs_ops.hpp"
#include "platform/utf8.hpp"

namespace host_lifecycle {
namespace {

namespace fs = std::filesystem;

nlohmann::ordered_json record_json(const LifecycleRecord& record) {
  nlohmann::ordered_json json;
  json["operation"] = operation_text(record.operation);
  json["phase"] = record.phase;
  json["detail"] = record.detail ? nlohmann::ordered_json(*record.detail) : nullptr;
  json["unixTimestamp"] = record.unix_timestamp;
  return json;
}

std::string dump(const nlohmann::ordered_json& json, int indent) {
  // Details carry outside text; a stray byte is replaced rather than losing the record.
  return json.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The history's lines that are records, each ending in a line feed. A torn or foreign line
// costs only itself, not the lines around it.
std::string readable_history(std::string_view history) {
  // For example, a valid record, a half-written one and another valid record come out as the two
  // valid lines. Blank lines are dropped as well, since empty text is not JSON.
  std::string kept;
  kept.reserve(history.size());
  while (!history.empty()) {
    const auto end = history.find('\n');
    std::string_view line = history.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (platform::utf8::is_valid(line) && nlohmann::json::accept(line)) {
      kept.append(line);
      kept.push_back('\n');
    }
    // A last line without a line feed has been judged like the others by now; if kept, it was
    // given its line feed, so the next record cannot run into it.
    if (end == std::string_view::npos) break;
    history.remove_prefix(end + 1);
  }
  return kept;
}

}  // namespace

std::string_view operation_text(LifecycleOperation operation) {
  switch (operation) {
    case LifecycleOperation::Update: return "update";
    case LifecycleOperation::Restart: return "restart";
    case LifecycleOperation::Repair: return "repair";
    case LifecycleOperation::Uninstall: return "uninstall";
  }
  // Reached when the value is none of the named enumerators, which a cast can produce.
  return "update";
}

// The function-local static is built on first use, so callers share one mutex regardless of static
// initialisation order.
std::mutex& lifecycle_lock() {
  static std::mutex lock;
  return lock;
}

// Times before the epoch become 0, because a negative count would turn into a huge unsigned
// number.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string pretty_record(const LifecycleRecord& record) { return dump(record_json(record), 2); }

// The indent of -1 makes dump write a single line, which the history's line format depends on.
std::string compact_record(const LifecycleRecord& record) { return dump(record_json(record), -1); }

// Appends one record and trims the oldest lines once there are more than kHistoryLimit. It then
// cuts back to the newest kHistoryKept. The given line must not contain a line feed, or it would
// count as several.
std::string next_history(std::string_view history, std::string_view line) {
  std::string text(history);
  text.append(line);
  text.push_back('\n');

  std::vector<std::string_view> lines;
  // The collected lines are views into text, so text must stay unchanged until they have been
  // copied out.
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view current = rest.substr(0, end);
    if (end != std::string_view::npos && current.ends_with('\r')) current.remove_suffix(1);
    lines.push_back(current);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (lines.size() <= kHistoryLimit) return text;

  std::string kept;
  for (std::size_t i = lines.size() - kHistoryKept; i < lines.size(); ++i) {
    kept.append(lines[i]);
    kept.push_back('\n');
  }
  return kept;
}

// Recording is best effort: without user paths or the file lock nothing is written, and failed
// writes are ignored, so bookkeeping does not hold up the operation itself.
void write_lifecycle_record(LifecycleOperation operation, std::string_view phase,
                            std::optional<std::string> detail, const platform::Environment& env,
                            std::chrono::system_clock::time_point now) {
  auto paths = platform::resolve_user_paths(env);
  if (!paths) return;
  auto& fs = platform::system_fs_ops();
  const auto history_path = paths->settings_dir / kHistoryFileName;
  // Handshakes run outside the lifecycle lock and may overlap, and other instances share the
  // folder: the history is read and rewritten under its file lock so that no record is lost.
  auto held = platform::lock_file(history_path, fs);
  if (!held) return;

  const LifecycleRecord record{operation, std::string(phase), std::move(detail), unix_seconds(now)};
  (void)platform::write_atomically(paths->settings_dir / kStatusFileName, pretty_record(record), fs);
  // A history that cannot be read, as before the first record, counts as empty.
  auto history = platform::read_file(fs, history_path);
  const std::string earlier = history ? readable_history(*history) : std::string();
  (void)platform::write_atomically(history_path, next_history(earlier, compact_record(record)), fs);
}

}  // namespace host_lifecycle

#include "host_lifecycle/records.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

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

// A plain replacing write; a reader never depends on these files, so no temporary file.
void write_text(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  ::close(fd);
}

}  // namespace

std::string_view operation_text(LifecycleOperation operation) {
  switch (operation) {
    case LifecycleOperation::Update: return "update";
    case LifecycleOperation::Restart: return "restart";
    case LifecycleOperation::Repair: return "repair";
    case LifecycleOperation::Uninstall: return "uninstall";
  }
  return "update";
}

std::mutex& lifecycle_lock() {
  static std::mutex lock;
  return lock;
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string pretty_record(const LifecycleRecord& record) { return dump(record_json(record), 2); }

std::string compact_record(const LifecycleRecord& record) { return dump(record_json(record), -1); }

std::string next_history(std::string_view history, std::string_view line) {
  std::string text(history);
  text.append(line);
  text.push_back('\n');

  std::vector<std::string_view> lines;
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

void write_lifecycle_record(LifecycleOperation operation, std::string_view phase,
                            std::optional<std::string> detail, const platform::Environment& env,
                            std::chrono::system_clock::time_point now) {
  auto paths = platform::resolve_user_paths(env);
  if (!paths) return;
  (void)platform::create_dir_all(platform::system_fs_ops(), paths->settings_dir);

  const LifecycleRecord record{operation, std::string(phase), std::move(detail), unix_seconds(now)};
  write_text(paths->settings_dir / kStatusFileName, pretty_record(record));

  const auto history_path = paths->settings_dir / kHistoryFileName;
  // An unreadable or garbled history starts afresh.
  auto history = platform::read_file(platform::system_fs_ops(), history_path);
  const std::string_view earlier =
      history && platform::utf8::is_valid(*history) ? std::string_view(*history) : std::string_view();
  write_text(history_path, next_history(earlier, compact_record(record)));
}

}  // namespace host_lifecycle

/*
 * Turns the page's JSON arguments into calls on the UI log ring and the outcome back into JSON or
 * a rejection text. Each reader yields either a value or a ready-made error, so a command returns
 * at the first bad argument, before touching the ring. Console text is cut to size here and then
 * goes through ui_log_push, which redacts it before storing.
 */
#include "host_logging/commands.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/utf8.hpp"
#include "shell/command.hpp"

namespace host_logging {
namespace {

using platform::log::Level;
using shell::invalid_args_text;
using shell::invalid_type_text;
using shell::missing_key_text;

// The pointer refers into `args`, so it is valid only while that object lives unchanged. Arguments
// that are not an object count as having no keys: ui_logs_tail then uses its default, and
// ui_console_log reports a missing key.
const nlohmann::json* argument(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// Three outcomes: an error, an empty optional for a missing or null key, or the number. A fraction
// such as 3.0 is not an integer here and gets the type error.
std::expected<std::optional<std::uint32_t>, std::string> read_optional_u32(
    std::string_view command, const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = argument(args, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_number_integer()) {  // true for unsigned numbers too
    // The sign is tested before the value is read as unsigned: -1 fails there, 4294967295 fits and
    // 4294967296 does not.
    const bool fits = value->is_number_unsigned() || value->get<std::int64_t>() >= 0
                          ? value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                          : false;
    if (fits) return static_cast<std::uint32_t>(value->get<std::uint64_t>());
    return std::unexpected(invalid_args_text(
        command, key, "invalid value: integer `" + value->dump() + "`, expected u32"));
  }
  return std::unexpected(
      invalid_args_text(command, key, invalid_type_text(*value) + ", expected u32"));
}

constexpr std::array<std::pair<std::string_view, Level>, 5> kLevels = {{
    {"trace", Level::Trace},
    {"debug", Level::Debug},
    {"info", Level::Info},
    {"warn", Level::Warn},
    {"error", Level::Error},
}};

constexpr std::string_view kConsoleCommand = "ui_console_log";

// The match is exact and case-sensitive, so "WARN" and "warning" are refused. Unlike an optional
// argument, an explicit null is a type error, not a missing key.
std::expected<Level, std::string> read_level(const nlohmann::json& args) {
  const nlohmann::json* value = argument(args, "level");
  if (value == nullptr) return std::unexpected(missing_key_text(kConsoleCommand, "level"));
  if (!value->is_string()) {
    return std::unexpected(invalid_args_text(
        kConsoleCommand, "level", invalid_type_text(*value) + ", expected enum UiLogLevel"));
  }
  // get_ref borrows the string without copying and throws on another type, so the is_string check
  // has to come first.
  const auto& text = value->get_ref<const std::string&>();
  for (const auto& [name, level] : kLevels) {
    if (text == name) return level;
  }
  return std::unexpected(invalid_args_text(
      kConsoleCommand, "level",
      "unknown variant `" + text + "`, expected one of `trace`, `debug`, `info`, `warn`, `error`"));
}

std::expected<std::string, std::string> read_text(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* value = argument(args, key);
  if (value == nullptr) return std::unexpected(missing_key_text(kConsoleCommand, key));
  if (!value->is_string()) {
    return std::unexpected(
        invalid_args_text(kConsoleCommand, key, invalid_type_text(*value) + ", expected a string"));
  }
  return value->get<std::string>();
}

}  // namespace

CommandResult ui_logs_tail(const UiLogRing& ring, const nlohmann::json& args) {
  const auto max_lines = read_optional_u32("ui_logs_tail", args, "maxLines");
  if (!max_lines) return std::unexpected(max_lines.error());
  // A request for 5000 is lowered to 1000, and 0 gives an empty array.
  const std::size_t count = std::min<std::size_t>(max_lines->value_or(kUiLogCapacity), kUiLogCapacity);
  nlohmann::ordered_json answer = nlohmann::ordered_json::array();
  for (const UiLogEntry& entry : ring.newest(count)) answer.push_back(to_json(entry));
  return answer;
}

CommandResult ui_console_log(UiLogRing& ring, std::string_view window_label,
                             const nlohmann::json& args, std::chrono::system_clock::time_point at) {
  // The level is read first, so a call lacking both keys is told about the level.
  const auto level = read_level(args);
  if (!level) return std::unexpected(level.error());
  auto message = read_text(args, "message");
  if (!message) return std::unexpected(message.error());
  ui_log_push(ring, UiLogEntry{unix_millis(at), *level, "webview::" + std::string(window_label),
                               truncate_console_message(std::move(*message))});
  return nullptr;
}

std::string truncate_console_message(std::string message) {
  if (message.size() <= kUiConsoleMessageLimit) return message;
  // The limit counts bytes, not characters. With 4094 ASCII bytes followed by a three-byte
  // character, the cut falls at 4094, since cutting at 4096 would leave invalid UTF-8. The 15-byte
  // suffix comes on top, so a result can reach 4111 bytes.
  message.resize(platform::utf8::floor_char_boundary(message, kUiConsoleMessageLimit));
  message.append(kTruncatedSuffix);
  return message;
}

}  // namespace host_logging

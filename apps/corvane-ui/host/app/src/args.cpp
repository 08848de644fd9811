/*
 * Checks one argument of a page command against its `ArgRule` and words the refusal.
 * `command_dispatch` runs `check_arg` for the rules of a command in turn and stops at the first
 * failure, so a command body can read its arguments without testing them again. Nothing is
 * converted or kept here: values that need parsing are parsed, judged and dropped, and the body
 * reads the JSON once more.
 */
#include "host_app/args.hpp"

#include <limits>

#include "host_share/share.hpp"
#include "ipc_client/update_channel.hpp"
#include "platform/ui_error_report.hpp"
#include "shell/command.hpp"

namespace host_app {

std::string state_not_managed_text(std::string_view command, std::string_view field) {
  return "state not managed for field `" + std::string(field) + "` on command `" +
         std::string(command) + "`. You must call `.manage()` before using this command";
}

std::expected<void, std::string> check_arg(std::string_view command, const nlohmann::json& args,
                                           const ArgRule& rule) {
  // Arguments that are not an object count as having no keys, so they pass an optional rule and
  // fail a required one.
  auto it = args.is_object() ? args.find(rule.key) : args.end();
  bool absent = !args.is_object() || it == args.end();
  // Must come before the missing-key test: this is the one kind that may be absent or null. A null
  // for any other kind goes on to the switch.
  if (rule.kind == ArgKind::OptionalU32 && (absent || it->is_null())) return {};
  if (absent) return std::unexpected(shell::missing_key_text(command, rule.key));
  const nlohmann::json& value = *it;
  auto wrong = [&](std::string_view expected) {
    return std::unexpected(shell::invalid_args_text(
        command, rule.key, shell::invalid_type_text(value) + ", expected " + std::string(expected)));
  };
  switch (rule.kind) {
    case ArgKind::Text:
      if (!value.is_string()) return wrong("a string");
      return {};
    case ArgKind::Boolean:
      if (!value.is_boolean()) return wrong("a boolean");
      return {};
    case ArgKind::U32:
    case ArgKind::OptionalU32: {
      if (!value.is_number_integer()) return wrong("u32");
      // Each sign is compared in its own type so nothing wraps: 4294967295 passes, 4294967296 and
      // -1 do not.
      bool fits = value.is_number_unsigned()
                      ? value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                      : value.get<std::int64_t>() >= 0 &&
                            value.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
      if (!fits)
        return std::unexpected(shell::invalid_args_text(
            command, rule.key, "invalid value: integer `" + value.dump() + "`, expected u32"));
      return {};
    }
    case ArgKind::I64:
      if (!value.is_number_integer()) return wrong("i64");
      // Only an unsigned value can be too large; 9223372036854775808 would turn negative when read
      // as signed.
      if (value.is_number_unsigned() &&
          value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(shell::invalid_args_text(
            command, rule.key, "invalid value: integer `" + value.dump() + "`, expected i64"));
      return {};
    case ArgKind::UiErrorReport:
      if (auto report = platform::crash::read_ui_error_report(platform::json::from_json(value)); !report)
        return std::unexpected(shell::invalid_args_text(command, rule.key, report.error().message));
      return {};
    case ArgKind::Channel:
      if (auto channel = ipc_client::parse_update_channel(value); !channel)
        return std::unexpected(shell::invalid_args_text(command, rule.key, channel.error()));
      return {};
    case ArgKind::TextList:
      if (!value.is_array()) return wrong("a sequence");
      // An empty list passes. The error names the key, not the position of the bad item.
      for (const auto& item : value)
        if (!item.is_string())
          return std::unexpected(shell::invalid_args_text(
              command, rule.key, shell::invalid_type_text(item) + ", expected a string"));
      return {};
    case ArgKind::ShareDestination:
      if (auto destination = host_share::parse_share_destination(value); !destination)
        return std::unexpected(shell::invalid_args_text(command, rule.key, destination.error()));
      return {};
  }
  return {};
}

}  // namespace host_app

/*
 * Splits plug-in commands into plug-in name and operation, and words the refusal for a command the
 * access list does not allow.
 */
#include "shell/capability.hpp"

namespace shell {

std::optional<OperationKey> parse_operation_key(std::string_view command) {
  constexpr std::string_view prefix = "plugin:";
  if (!command.starts_with(prefix)) return std::nullopt;
  auto rest = command.substr(prefix.size());
  auto bar = rest.find('|');
  // Both halves must be non-empty. Later bars stay in the operation: plugin:a|b|c gives a and b|c.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
  return OperationKey{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

std::string not_allowed_by_acl(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace shell

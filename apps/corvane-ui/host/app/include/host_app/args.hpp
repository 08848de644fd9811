#pragma once
// Reading a command's arguments from the page's JSON object, with the shell's standard texts
// for a missing key, a value of the wrong kind and a managed value that does not exist.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host_app {

enum class ArgKind {
  Text,
  Boolean,
  U32,
  OptionalU32,  // absent or null reads as none
  I64,
  UiErrorReport,  // the page's error report: its object or four-element array form
  Channel,        // an update channel: "alpha", "beta" or "release" (or its one-member map form)
  ShareDestination,  // "cache" or "downloads" (or its one-member map form)
  TextList,          // a list of strings
};

struct ArgRule {
  std::string_view key;
  ArgKind kind;
};

// "state not managed for field `<field>` on command `<name>`. …"
std::string state_not_managed_text(std::string_view command, std::string_view field);

// Checks one argument; the error is the rejection text.
std::expected<void, std::string> check_arg(std::string_view command, const nlohmann::json& args,
                                           const ArgRule& rule);

}  // namespace host_app

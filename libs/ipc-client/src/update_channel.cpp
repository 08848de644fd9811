/*
 * Turns update channels into lower-case names and JSON back into channels, both through one table.
 * Parsing accepts a string such as "beta", or an object with that name as its single key and null
 * as its value; other input gives an error text.
 */
#include "ipc_client/update_channel.hpp"

#include <array>

#include "ipc_client/messages.hpp"

namespace ipc_client {
namespace {

// The order must match the enum's values, because update_channel_name uses them as indexes.
constexpr std::array<std::pair<std::string_view, UpdateChannel>, 3> kChannels{{
    {"alpha", UpdateChannel::Alpha},
    {"beta", UpdateChannel::Beta},
    {"release", UpdateChannel::Release},
}};

std::expected<UpdateChannel, std::string> by_name(const std::string& name) {
  for (const auto& [text, channel] : kChannels) {
    if (name == text) return channel;
  }
  return std::unexpected("unknown variant `" + name + "`, expected one of `alpha`, `beta`, `release`");
}

}  // namespace

std::string_view update_channel_name(UpdateChannel channel) {
  return kChannels[static_cast<std::size_t>(channel)].first;
}

std::expected<UpdateChannel, std::string> parse_update_channel(const nlohmann::json& value) {
  if (value.is_string()) return by_name(value.get<std::string>());
  if (value.is_object()) {
    if (value.size() != 1) return std::unexpected("invalid value: map, expected map with a single key");
    const auto member = value.begin();
    // The name is checked before the value, so {"x": 1} is reported as an unknown variant.
    auto channel = by_name(member.key());
    if (!channel) return channel;
    if (!member->is_null()) {
      return std::unexpected(invalid_type_text(*member, "unit variant"));
    }
    return channel;
  }
  return std::unexpected(invalid_type_text(value, "string or map"));
}

}  // namespace ipc_client

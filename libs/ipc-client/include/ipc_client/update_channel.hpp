#pragma once
// The release channel that a service reports in its handshake answer.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ipc_client {

enum class UpdateChannel { Alpha = 0, Beta = 1, Release = 2 };

std::string_view update_channel_name(UpdateChannel channel);  // "alpha", "beta", "release"

// A channel's name (exact case), or an object with that name as its only member, holding null.
// Anything else fails with the reader's text: "unknown variant `x`, expected one of `alpha`,
// `beta`, `release`", "invalid type: ..." or "invalid value: ...".
std::expected<UpdateChannel, std::string> parse_update_channel(const nlohmann::json& value);

}  // namespace ipc_client

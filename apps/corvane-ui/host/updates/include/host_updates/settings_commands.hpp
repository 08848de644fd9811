#pragma once
// The bodies of the small update commands: read and change the update settings file and answer
// the feed address. Each loads the record anew (migrating a file of the older scheme), and each
// failure answers the settings error's text.

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "host_updates/updater.hpp"
#include "platform/paths.hpp"
#include "update_orchestrator/settings.hpp"

namespace host_updates {

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
using quillmoor_update_orchestrator::settings::UpdateChannel;

// Whole seconds since 1970-01-01 as "YYYY-MM-DDTHH:MM:SSZ" in the proleptic Gregorian calendar
// (floor division, so negative values fall before 1970; the year has at least four digits).
std::string utc_text(std::int64_t unix_seconds);

CommandResult get_update_settings(const platform::Environment& env);
CommandResult get_update_channel(const platform::Environment& env);
// No write when the channel is already set; otherwise asking before installing follows the
// channel (on for alpha and beta, off for release) and both offer fields are cleared.
CommandResult set_update_channel(const platform::Environment& env, UpdateChannel channel);
CommandResult set_notify_before_install(const platform::Environment& env, bool enabled);
CommandResult defer_update_offer(const platform::Environment& env, std::int64_t until_unix_seconds);
CommandResult clear_update_offer(const platform::Environment& env);
CommandResult current_manifest_url_command(const UpdaterConfig& config, const platform::Environment& env);

}  // namespace host_updates

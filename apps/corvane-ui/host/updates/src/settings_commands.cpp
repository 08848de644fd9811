/*
 * Answers the commands that read and change the stored update settings, and the one that tells the
 * current manifest address. Nothing is cached: each settings command loads the record again, and a
 * changing one writes it back whole. A record that fails to load is therefore reported and not
 * overwritten. A change that succeeds answers null.
 */
#include "host_updates/settings_commands.hpp"

#include <cstdio>
#include <functional>

#include "host_updates/check.hpp"

namespace host_updates {
namespace settings = quillmoor_update_orchestrator::settings;
namespace {

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Load, change, save the whole record.
CommandResult change(const platform::Environment& env, const std::function<void(settings::UpdateSettings&)>& edit) {
  auto loaded = settings::load_update_settings(env);
  if (!loaded) return std::unexpected(loaded.error().text());
  edit(*loaded);
  if (auto saved = settings::save_update_settings(*loaded, env); !saved) return std::unexpected(saved.error().text());
  return nullptr;
}

// Division in C++ rounds toward zero, while dates before 1970 need rounding down: for -1 and 86400
// the quotient is 0 with remainder -1, so the result becomes -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// Works for times before 1970 too: -1 gives day -1 and second 86399, which comes out as
// 1969-12-31T23:59:59Z.
std::string utc_text(std::int64_t unix_seconds) {
  const std::int64_t days = floor_div(unix_seconds, 86400);
  std::int64_t second_of_day = unix_seconds % 86400;  // no multiplication: it overflows at the ends
  if (second_of_day < 0) second_of_day += 86400;
  // Days to a civil date (the era-based algorithm; eras of 400 years start on 1 March).
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters only on the final day of
  // an era: for 146096 it makes 145999 / 365 = 399, where 146000 would give year 400.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0, so the leap day falls at the end of the year. Day 306 gives mp
  // 10 and day 1, which is 1 January.
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the added 1: for time 0, 369
  // + 4 * 400 + 1 = 1970.
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%s%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", year < 0 ? "-" : "",
                static_cast<long long>(year < 0 ? -year : year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(second_of_day / 3600),
                static_cast<long long>(second_of_day / 60 % 60), static_cast<long long>(second_of_day % 60));
  return text;
}

CommandResult get_update_settings(const platform::Environment& env) {
  auto loaded = settings::load_update_settings(env);
  if (!loaded) return std::unexpected(loaded.error().text());
  nlohmann::ordered_json answer;
  answer["schema_version"] = loaded->schema_version;
  answer["channel"] = settings::update_channel_name(loaded->channel);
  answer["notify_before_install"] = loaded->notify_before_install;
  answer["deferred_until"] = text_or_null(loaded->deferred_until);
  answer["first_offered_at"] = text_or_null(loaded->first_offered_at);
  return answer;
}

CommandResult get_update_channel(const platform::Environment& env) {
  auto loaded = settings::load_update_settings(env);
  if (!loaded) return std::unexpected(loaded.error().text());
  return settings::update_channel_name(loaded->channel);
}

CommandResult set_update_channel(const platform::Environment& env, UpdateChannel channel) {
  auto loaded = settings::load_update_settings(env);
  if (!loaded) return std::unexpected(loaded.error().text());
  // Choosing the channel already in use must return before the resets below, or it would lose the
  // user's notify choice and the deferral. That early return without a save is why change() is not
  // used here.
  if (loaded->channel == channel) return nullptr;
  loaded->channel = channel;
  // A real switch overrides the earlier notify choice: off for Release, on for the other channels.
  loaded->notify_before_install = channel != UpdateChannel::Release;
  loaded->deferred_until.reset();
  loaded->first_offered_at.reset();
  if (auto saved = settings::save_update_settings(*loaded, env); !saved) return std::unexpected(saved.error().text());
  return nullptr;
}

CommandResult set_notify_before_install(const platform::Environment& env, bool enabled) {
  return change(env, [enabled](settings::UpdateSettings& s) { s.notify_before_install = enabled; });
}

CommandResult defer_update_offer(const platform::Environment& env, std::int64_t until_unix_seconds) {
  return change(env, [until_unix_seconds](settings::UpdateSettings& s) { s.deferred_until = utc_text(until_unix_seconds); });
}

CommandResult clear_update_offer(const platform::Environment& env) {
  return change(env, [](settings::UpdateSettings& s) {
    s.deferred_until.reset();
    s.first_offered_at.reset();
  });
}

CommandResult current_manifest_url_command(const UpdaterConfig& config, const platform::Environment& env) {
  auto url = current_manifest_url(config, env);
  if (!url) return std::unexpected(url.error());
  return *url;
}

}  // namespace host_updates

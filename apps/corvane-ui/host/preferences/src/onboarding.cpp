/*
 * Reads and writes the wizard flag through the settings module, turning its errors into text.
 */
#include "host_preferences/onboarding.hpp"

#include "platform/settings.hpp"

namespace host_preferences {

std::expected<bool, std::string> get_onboarding_complete(const platform::UserPaths& paths) {
  auto settings = platform::settings::load_or_create(paths);
  if (!settings) return std::unexpected(settings.error().text());
  return settings->onboarding_complete;
}

std::expected<void, std::string> set_onboarding_complete(const platform::UserPaths& paths, bool complete) {
  // Whether a write took place is decided inside update; its success value is not passed on.
  auto changed = platform::settings::update(paths, [complete](platform::settings::UserSettings& s) {
    s.onboarding_complete = complete;
  });
  if (!changed) return std::unexpected(changed.error().text());
  return {};
}

}  // namespace host_preferences

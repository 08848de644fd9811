#pragma once
// Whether the user has finished (or skipped) the setup wizard, kept in the host's "settings.json".

#include <expected>
#include <string>

#include "platform/paths.hpp"

namespace host_preferences {

// Creates a missing file with the defaults and rebuilds a malformed one (set aside first).
std::expected<bool, std::string> get_onboarding_complete(const platform::UserPaths& paths);

// Under the settings lock; writes only when the value changes or legacy keys were dropped, and
// refuses (leaving it in place) a malformed file.
std::expected<void, std::string> set_onboarding_complete(const platform::UserPaths& paths, bool complete);

}  // namespace host_preferences

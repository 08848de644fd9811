#pragma once
// The feed addresses of the configured channel and of one version of it, and the check that
// keeps what it found for the install.

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host_updates/release.hpp"
#include "host_updates/updater.hpp"
#include "platform/paths.hpp"

namespace host_updates {

inline constexpr std::string_view kLogTarget = "corvane_ui_lib::updates";

// The update the last check found, for the install. Taken under its mutex only to replace,
// take or put back, never across a transfer.
struct PendingUpdate {
  std::mutex mutex;
  std::optional<FoundUpdate> update;
};

// feed base + "/corvane/" + channel + "/manifest.json", the channel read from the settings file.
std::expected<std::string, std::string> current_manifest_url(const UpdaterConfig& config,
                                                             const platform::Environment& env);

// An updater for the channel's address; the settings file's error text when it cannot be read.
std::expected<Updater, std::string> update_manifest_url(const UpdaterConfig& config,
                                                        const platform::Environment& env);

// An updater for "<channel address without manifest.json>/versions/<target>/manifest.json" that
// takes exactly the target version. A target that is not a semantic version is refused, so a
// recorded version can never change which path is fetched.
std::expected<Updater, std::string> rollback_manifest_url(const UpdaterConfig& config,
                                                          const platform::Environment& env,
                                                          std::string_view target);

// True exactly when the release's version text is the target's.
bool rollback_version_matches(std::string_view target, const FoundUpdate& release);

// {"kind":"current"} (the slot emptied) or {"kind":"available","version","notes","critical"}
// (the slot holding the release); an error leaves the slot as it was.
std::expected<nlohmann::ordered_json, std::string> check_app_update(const UpdaterConfig& config,
                                                                    const platform::Environment& env,
                                                                    PendingUpdate& pending);

}  // namespace host_updates

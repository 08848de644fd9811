/*
 * Builds the feed address for the channel in the saved settings, makes an Updater for it, and runs
 * the check whose result is kept for a later step. A normal check and a rollback start from the
 * same address; the rollback then points it at one version's own description and replaces the
 * newer-than-running rule with an exact match. Settings are loaded again on each call, so a
 * changed channel takes effect at the next one. Errors are passed up as text, and the pending
 * update changes only after a check that succeeded.
 */
#include "host_updates/check.hpp"

#include <boost/url/parse.hpp>

#include "update_orchestrator/settings.hpp"

namespace host_updates {
namespace settings = quillmoor_update_orchestrator::settings;
namespace {

constexpr std::string_view kManifestName = "/manifest.json";

std::expected<Updater, std::string> updater_for(const UpdaterConfig& config, std::string address,
                                                ReleaseFilter take = newer_than_running) {
  // Parsed only to reject a malformed address early; the Updater receives the original text.
  auto url = boost::urls::parse_absolute_uri(address);
  if (!url) return std::unexpected(url.error().message());
  return Updater(config, std::move(address), std::move(take));
}

}  // namespace

std::expected<std::string, std::string> current_manifest_url(const UpdaterConfig& config,
                                                             const platform::Environment& env) {
  auto loaded = settings::load_update_settings(env);
  if (!loaded) return std::unexpected(loaded.error().text());
  return config.feed_base + "/corvane/" + std::string(settings::update_channel_name(loaded->channel)) +
         std::string(kManifestName);
}

std::expected<Updater, std::string> update_manifest_url(const UpdaterConfig& config,
                                                        const platform::Environment& env) {
  auto address = current_manifest_url(config, env);
  if (!address) return std::unexpected(address.error());
  return updater_for(config, std::move(*address));
}

std::expected<Updater, std::string> rollback_manifest_url(const UpdaterConfig& config,
                                                          const platform::Environment& env,
                                                          std::string_view target) {
  auto address = current_manifest_url(config, env);
  if (!address) return std::unexpected(address.error());
  if (!address->ends_with(kManifestName)) return std::unexpected("invalid configured update manifest URL");
  // The target goes into the address as it stands, so it must parse as a version first.
  if (!manifest::parse_semantic_version(target)) {
    return std::unexpected("the rollback target \"" + std::string(target) + "\" is not a semantic version");
  }
  // Swaps the ending: ".../manifest.json" with target 1.4.2 becomes
  // ".../versions/1.4.2/manifest.json".
  address->resize(address->size() - kManifestName.size());
  *address += "/versions/" + std::string(target) + std::string(kManifestName);
  // The filter ignores the running version, because a rollback normally goes to an older one. It
  // owns a copy of the target, since the view may be gone when the check runs.
  return updater_for(config, std::move(*address),
                     [wanted = std::string(target)](const manifest::SemanticVersion&, const FoundUpdate& release) {
                       return rollback_version_matches(wanted, release);
                     });
}

bool rollback_version_matches(std::string_view target, const FoundUpdate& release) {
  // Compares the text exactly, not by version order, so "1.4.2+b1" does not match "1.4.2".
  return release.version == target;
}

std::expected<nlohmann::ordered_json, std::string> check_app_update(const UpdaterConfig& config,
                                                                    const platform::Environment& env,
                                                                    PendingUpdate& pending) {
  auto updater = update_manifest_url(config, env);
  if (!updater) return std::unexpected(updater.error());
  auto found = updater->check();
  if (!found) return std::unexpected(found.error());
  if (!*found) {
    // A successful check that finds nothing drops an update remembered from before, so it cannot
    // be installed afterwards. The lock is taken only after the network work is over.
    std::lock_guard lock(pending.mutex);
    pending.update.reset();
    return nlohmann::ordered_json{{"kind", "current"}};
  }
  nlohmann::ordered_json answer;
  answer["kind"] = "available";
  answer["version"] = (*found)->version;
  answer["notes"] = (*found)->notes ? nlohmann::ordered_json(*(*found)->notes) : nlohmann::ordered_json(nullptr);
  answer["critical"] = is_critical(**found);
  std::lock_guard lock(pending.mutex);
  // Comes last because the move empties the found release, from which the answer above was filled.
  pending.update = std::move(**found);
  return answer;
}

}  // namespace host_updates

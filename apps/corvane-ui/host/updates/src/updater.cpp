/*
 * Fetches a release description and downloads the release it names. check asks the feed address
 * given at construction and lets the filter decide whether the release is taken. download uses the
 * address and signature inside the FoundUpdate, so it does not depend on that feed address.
 */
#include "host_updates/updater.hpp"

#include "host_updates/minisign.hpp"

namespace host_updates {

bool newer_than_running(const manifest::SemanticVersion& running, const FoundUpdate& release) {
  return release.semantic_version > running;
}

Updater::Updater(UpdaterConfig config, std::string manifest_url, ReleaseFilter take)
    : config_(std::move(config)), url_(std::move(manifest_url)), take_(std::move(take)) {}

std::expected<std::optional<FoundUpdate>, std::string> Updater::check() const {
  auto running = manifest::parse_semantic_version(config_.running_version);
  // Parsed before the fetch, so a bad running version costs no request.
  if (!running) return std::unexpected("the running version is not a semantic version: " + config_.running_version);
  auto body = https_get(url_, config_.fetch, config_.max_description_bytes);
  if (!body) return std::unexpected("could not fetch the update feed: " + body.error());
  auto release = parse_release(std::string_view(reinterpret_cast<const char*>(body->bytes.data()), body->bytes.size()));
  if (!release) return std::unexpected(release.error());
  // The empty optional means the feed answered properly but its release was not taken; failures
  // come back as errors.
  if (!take_(*running, *release)) return std::nullopt;
  return std::move(*release);
}

std::expected<std::vector<std::uint8_t>, std::string> Updater::download(const FoundUpdate& release,
                                                                        const ChunkCallback& on_chunk) const {
  auto body = https_get(release.url, config_.fetch, config_.max_download_bytes, on_chunk);
  if (!body) return std::unexpected("could not download the release: " + body.error());
  // The chunk callback has already seen the bytes by now, so it may count them for progress, but
  // the content is returned only after this check.
  if (auto checked = minisign::verify(config_.public_key, release.signature, body->bytes); !checked) {
    return std::unexpected("the release's signature does not check out: " + checked.error());
  }
  return std::move(body->bytes);
}

}  // namespace host_updates

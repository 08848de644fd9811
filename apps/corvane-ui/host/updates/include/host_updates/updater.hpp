#pragma once
// Our own updater: asks one feed address for a release description, compares its version with
// the running one, and downloads a found release into memory, refusing it unless its minisign
// signature checks out against the built-in key.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_updates/https_fetch.hpp"
#include "host_updates/release.hpp"
#include "manifest/semantic_version.hpp"

namespace host_updates {

// What the "updater" plug-in holds: the build's feed, key and version. The CA and connect-to
// rewrites of `fetch` are test builds' only.
struct UpdaterConfig {
  std::string feed_base;        // "https://" + the feed host, no path
  std::string public_key;       // Base64 of the minisign public key file
  std::string running_version;  // the program's own
  FetchOptions fetch;
  std::uint64_t max_description_bytes = 1024 * 1024;
  std::uint64_t max_download_bytes = 512ull * 1024 * 1024;
};

// Whether a release found at the address is the one to take.
using ReleaseFilter = std::function<bool(const manifest::SemanticVersion& running, const FoundUpdate& release)>;

// The usual rule: a release newer than the running version.
bool newer_than_running(const manifest::SemanticVersion& running, const FoundUpdate& release);

class Updater {
 public:
  Updater(UpdaterConfig config, std::string manifest_url, ReleaseFilter take = newer_than_running);

  const std::string& manifest_url() const { return url_; }

  // None when the release is not to be taken; the error text otherwise.
  std::expected<std::optional<FoundUpdate>, std::string> check() const;

  // The release's file, whole, with one callback per received chunk; then its signature is
  // checked against the built-in key, and nothing unchecked is ever answered.
  std::expected<std::vector<std::uint8_t>, std::string> download(const FoundUpdate& release,
                                                                 const ChunkCallback& on_chunk = {}) const;

 private:
  UpdaterConfig config_;
  std::string url_;
  ReleaseFilter take_;
};

}  // namespace host_updates

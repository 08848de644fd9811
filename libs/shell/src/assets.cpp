/*
 * Answers requests for the application's pages from an AssetProvider. serve_asset checks the URI's
 * origin, reduces the URI to a path and asks the provider for it; a foreign origin and an unknown
 * path get the same 404. MapAssetProvider is an in-memory provider keyed by the exact path, and
 * the bodies it hands out are shared, not copied.
 */
#include "shell/assets.hpp"

namespace shell {

MapAssetProvider& MapAssetProvider::add(std::string path, std::string content_type,
                                        std::string body) {
  files_.insert_or_assign(std::move(path),
                          Asset{std::move(content_type),
                                std::make_shared<const std::string>(std::move(body)), std::nullopt});
  return *this;
}

std::optional<Asset> MapAssetProvider::find(std::string_view path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

SchemeResponse serve_asset(const AssetProvider& assets, std::string_view uri,
                           const BridgeOrigin& origin, std::string_view csp) {
  static const auto not_found = std::make_shared<const std::string>("not found");
  SchemeResponse missing{404, "Not Found", "text/plain", {}, not_found};

  if (url_origin(uri) != origin.origin()) return missing;
  auto after_scheme = uri.substr(uri.find("://") + 3);
  auto path_start = after_scheme.find_first_of("/?#");
  auto path = path_start == std::string_view::npos ? std::string_view{}
                                                   : after_scheme.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";

  auto asset = assets.find(path);
  if (!asset) return missing;
  SchemeResponse response{200, "OK", asset->content_type, {}, asset->body};
  // A policy from the provider applies to any path; the configured one is limited to .html paths.
  if (asset->csp)
    response.headers.emplace_back("Content-Security-Policy", *asset->csp);
  else if (path.ends_with(".html") && !csp.empty())
    response.headers.emplace_back("Content-Security-Policy", std::string(csp));
  return response;
}

}  // namespace shell

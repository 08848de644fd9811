#pragma once
// The embedded user interface is served by path through the shell's own URI scheme.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/bridge.hpp"

namespace shell {

struct Asset {
  std::string content_type;                 // "text/html", "text/javascript", …
  std::shared_ptr<const std::string> body;  // the bytes, shared so responses need no copy
  std::optional<std::string> csp;           // the page's own policy, when the provider makes one
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // The file at `path` ("/index.html", "/assets/…"), or none.
  virtual std::optional<Asset> find(std::string_view path) const = 0;
};

// Files held in memory: tests, and anything that builds its files at run time.
class MapAssetProvider final : public AssetProvider {
 public:
  MapAssetProvider& add(std::string path, std::string content_type, std::string body);
  std::optional<Asset> find(std::string_view path) const override;

 private:
  std::map<std::string, Asset, std::less<>> files_;
};

struct SchemeResponse {
  int status = 200;
  std::string reason;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const std::string> body;
};

// The response to one request of the scheme: the file, with the content security policy as a
// header on HTML (the provider's own policy for the page, else `csp`); 404 for anything else,
// including another host.
SchemeResponse serve_asset(const AssetProvider& assets, std::string_view uri,
                           const BridgeOrigin& origin, std::string_view csp);

}  // namespace shell

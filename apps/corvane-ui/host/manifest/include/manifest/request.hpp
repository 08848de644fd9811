#pragma once
// How a request of the application's own origin finds its embedded file.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "manifest/assets.hpp"
#include "manifest/csp.hpp"

namespace manifest {

// The table key a request path names: the origin, query and fragment cut off, one trailing
// "/" dropped, percent-decoded (invalid UTF-8 becomes U+FFFD), empty components and "."
// dropped, "/" + "index.html" for an empty path.
std::string asset_key_for_request(std::string_view request);

struct AssetResponse {
  std::string key;                 // the key that answered, after the fallbacks
  std::string mime_type;           // from the extension, else from the bytes
  std::string body;                // decompressed; nonce placeholders replaced in a page
  std::optional<std::string> csp;  // "Content-Security-Policy" value, on ".html" only
};

// Answers one request from the table: the key, then the key + ".html", + "/index.html", then
// "/index.html" (a debug record before each fallback, an error record when all fail).
// The page's policy starts from `policy` and takes `page_csp_hashes` of the key.
std::expected<AssetResponse, std::string> serve_asset(const UiAssetTable& table,
                                                      const CspDirectives& policy,
                                                      std::string_view request,
                                                      const NonceSource& nonces);

// "text/javascript", "font/woff2", … ; content sniffing only for unknown extensions.
std::string mime_type_for(std::string_view key, std::string_view bytes);

}  // namespace manifest

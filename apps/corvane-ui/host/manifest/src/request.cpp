#include "manifest/request.hpp"

#include <array>
#include <utility>

#include "platform/log.hpp"
#include "platform/utf8.hpp"
#include "text.hpp"

namespace manifest {
namespace {

constexpr std::string_view kLogTarget = "corvane_ui_lib::manifest";

// "/" + the non-empty components of `path` other than "."; "" when it has none.
std::string key_from_components(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key;
}

// The request's path without origin, query and fragment, with one trailing "/" dropped and
// percent-decoded.
std::string request_path(std::string_view request) {
  std::size_t scheme_end = request.find("://");
  if (scheme_end != std::string_view::npos &&
      request.substr(0, scheme_end).find_first_of("/?#") == std::string_view::npos) {
    std::string_view rest = request.substr(scheme_end + 3);
    std::size_t path_start = rest.find_first_of("/?#");
    request = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  }
  request = request.substr(0, request.find_first_of("?#"));
  if (!request.empty() && request.back() == '/') request.remove_suffix(1);
  return platform::utf8::to_valid_lossy(text::percent_decode(request));
}

std::string_view extension_of(std::string_view key) {
  std::size_t slash = key.rfind('/');
  std::size_t dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

}  // namespace

std::string asset_key_for_request(std::string_view request) {
  std::string path = request_path(request);
  std::string key = key_from_components(path);
  return key.empty() ? std::string("/index.html") : key;
}

std::string mime_type_for(std::string_view key, std::string_view bytes) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
  }};
  std::string ext = text::ascii_lower(extension_of(key));
  for (const auto& [name, type] : kTypes) {
    if (ext == name) return std::string(type);
  }
  std::string_view head = bytes.substr(0, 512);
  if (head.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (head.starts_with("<!doctype html") || head.starts_with("<!DOCTYPE html") ||
      head.starts_with("<html"))
    return "text/html";
  bool text_like = head.find('\0') == std::string_view::npos &&
                   platform::utf8::to_valid_lossy(head).find("\xEF\xBF\xBD") == std::string::npos;
  return text_like ? "text/plain" : "application/octet-stream";
}

std::expected<AssetResponse, std::string> serve_asset(const UiAssetTable& table,
                                                      const CspDirectives& policy,
                                                      std::string_view request,
                                                      const NonceSource& nonces) {
  std::string key = asset_key_for_request(request);
  std::string path = key.substr(1);
  std::array<std::string, 3> fallbacks{
      key_from_components(path + ".html"),
      key_from_components(path + "/index.html"),
      "/index.html",
  };
  std::optional<std::string> bytes = table.get_file(key);
  std::string found = key;
  for (const std::string& candidate : fallbacks) {
    if (bytes) break;
    // Every record names the requested path, so one grep follows a request through its fallbacks.
    platform::log::debug(kLogTarget, "asset not found; trying the next candidate",
                         {{"path", key}, {"fallback", candidate}});
    found = candidate;
    bytes = table.get_file(candidate);
  }
  if (!bytes) {
    platform::log::error(kLogTarget, "asset not found", {{"path", key}});
    return std::unexpected("asset not found: " + key);
  }

  AssetResponse response;
  response.key = found;
  response.mime_type = mime_type_for(found, *bytes);
  if (found.ends_with(".html")) {
    std::vector<CspHash> hashes = table.page_csp_hashes(found);
    CspPage page = apply_csp(policy, hashes, platform::utf8::to_valid_lossy(*bytes), nonces);
    response.body = std::move(page.text);
    response.csp = std::move(page.header);
  } else {
    response.body = std::move(*bytes);
  }
  return response;
}

}  // namespace manifest

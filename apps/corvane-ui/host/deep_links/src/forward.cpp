#include "deep_links/forward.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "platform/log.hpp"
#include "platform/strict_json.hpp"

namespace deep_links {

std::optional<std::vector<std::string>> parse_report(std::string_view payload) {
  auto value = platform::json::parse(payload);
  if (!value || value->kind != platform::json::Kind::Array) return std::nullopt;
  std::vector<std::string> urls;
  urls.reserve(value->items.size());
  for (const auto& item : value->items) {
    if (item.kind != platform::json::Kind::String) return std::nullopt;
    if (!boost::urls::parse_uri(item.text)) return std::nullopt;
    urls.push_back(item.text);
  }
  return urls;
}

std::vector<std::string> own_links(const std::vector<std::string>& urls) {
  std::vector<std::string> kept;
  for (const auto& text : urls) {
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed) continue;
    boost::urls::url url(*parsed);
    // Scheme, host and path are normalised; the query and fragment are left as sent, because
    // the URL library's normaliser decodes escapes such as %26 and %2B there, which changes
    // what a sign-in's state or code decodes to.
    url.normalize_scheme();
    url.normalize_authority();
    url.normalize_path();
    if (url.scheme() != kScheme) continue;
    kept.emplace_back(url.buffer());
  }
  return kept;
}

void forward_deep_links(const Surface& surface, std::string_view payload) {
  auto urls = parse_report(payload);
  if (!urls) return;
  surface.surface_main();
  auto links = own_links(*urls);
  if (links.empty()) return;
  nlohmann::ordered_json list = links;
  if (auto emitted = surface.emit(kOpenEvent, list); !emitted) {
    platform::log::warn("corvane_ui_lib", "failed to forward deep-link to frontend",
                        {{"error", emitted.error()}});
  }
}

std::string report_text(const std::vector<std::string>& urls) {
  // A launch argument need not be UTF-8: such a link is replaced, and then fails to parse.
  return nlohmann::json(urls).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace deep_links

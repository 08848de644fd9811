// The deep-link plug-in's report comes from another process's command line: any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "deep_links/forward.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view payload(reinterpret_cast<const char*>(data), size);
  int surfaced = 0;
  std::size_t emitted = 0;
  deep_links::Surface surface{[&] { ++surfaced; },
                              [&](std::string_view, const nlohmann::ordered_json& links)
                                  -> std::expected<void, std::string> {
                                emitted = links.size();
                                return {};
                              }};
  deep_links::forward_deep_links(surface, payload);
  auto urls = deep_links::parse_report(payload);
  // Surfaced exactly for well-formed reports; never more links than the report held, and each
  // forwarded link normalises to itself.
  if ((surfaced == 1) != urls.has_value()) std::abort();
  if (urls) {
    auto links = deep_links::own_links(*urls);
    if (links.size() != emitted || links.size() > urls->size()) std::abort();
    if (deep_links::own_links(links) != links) std::abort();
  }
  return 0;
}

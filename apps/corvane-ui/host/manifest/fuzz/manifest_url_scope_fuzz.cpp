// URLs a page asks the HTTP plug-in and the opener to reach. Whatever the text, an admitted
// HTTP request must be HTTPS to one of the two service hosts on the default port, and an
// opened URL holds no blank, no control character and, for a mail link, no attachment.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <boost/url/parse.hpp>

#include "manifest/capabilities.hpp"
#include "../src/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const manifest::ServiceHosts hosts{"cloud.example", "office.example"};
  static const manifest::CapabilityTable table = manifest::build_capability_table(hosts);
  static const manifest::CallOrigin origin{"main", "main", true, ""};
  static const manifest::Admission http = *manifest::check_call(table, "plugin:http|fetch", origin);
  static const manifest::Admission opener =
      *manifest::check_call(table, "plugin:opener|open_url", origin);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (manifest::check_http_url(http, input)) {
    auto url = boost::urls::parse_uri(input);
    if (!url || manifest::text::ascii_lower(url->scheme()) != "https" || url->has_userinfo())
      std::abort();
    std::string host = manifest::text::ascii_lower(url->encoded_host());
    if (host != hosts.cloud && host != hosts.back_office) std::abort();
    if (url->has_port() && !url->port().empty() && url->port() != "443") std::abort();
  }
  // What the opener is handed has no blank or control byte, and a mail link no attachment.
  if (auto opened = manifest::check_opener_url(opener, input)) {
    for (unsigned char c : *opened)
      if (c <= 0x20 || c == 0x7F) std::abort();
    const std::string lower = manifest::text::ascii_lower(*opened);
    if (lower.starts_with("mailto:") && lower.find('?') != std::string::npos) {
      std::string_view fields = std::string_view(lower).substr(lower.find('?') + 1);
      for (std::size_t at = 0; at != std::string_view::npos; at = fields.find('&', at), at += at != std::string_view::npos)
        if (fields.substr(at).starts_with("attach")) std::abort();
    }
  }

  // Pattern and text split at the first newline: the matchers must not fail on any pair.
  std::size_t cut = input.find('\n');
  if (cut != std::string_view::npos) {
    (void)manifest::glob_match(input.substr(0, cut), input.substr(cut + 1));
    (void)manifest::url_pattern_match(input.substr(0, cut), input.substr(cut + 1));
  }
  return 0;
}

#include "platform/crash_endpoint.hpp"

#include <algorithm>

#include "platform/ascii.hpp"

namespace platform::crash {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, ascii::is_digit);
}

bool is_lower_hex(char c) { return ascii::is_digit(c) || (c >= 'a' && c <= 'f'); }

// Labels of letters, digits and inner hyphens, joined by single dots.
bool is_host(std::string_view host) {
  // 253 and 63 are the DNS limits for a whole name and for one label.
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = host.find('.', start);
    const auto label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    // "a..b" and "a." both yield an empty label and fail here.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (!std::ranges::all_of(label, [](char c) { return ascii::is_alpha(c) || ascii::is_digit(c) || c == '-'; }))
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::string Endpoint::events_url() const {
  std::string url = "https://" + host;
  if (port) url += ":" + std::to_string(*port);
  return url + "/ingest/" + project_id + "/events";
}

std::optional<Endpoint> parse_endpoint(std::string_view text) {
  constexpr std::string_view scheme = "https://";
  if (!text.starts_with(scheme)) return std::nullopt;
  text.remove_prefix(scheme.size());
  const auto at = text.find('@');
  // The key must be exactly 32 characters, so "@" has to sit at index 32; a missing "@" gives npos
  // and fails the same test.
  if (at != 32 || !std::ranges::all_of(text.substr(0, 32), is_lower_hex)) return std::nullopt;
  Endpoint endpoint;
  endpoint.key = std::string(text.substr(0, 32));
  text.remove_prefix(33);
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto authority = text.substr(0, slash);
  const auto project = text.substr(slash + 1);
  // Everything after the first slash must be digits, so a trailing slash or a query is refused.
  if (!all_digits(project) || project.size() > 19) return std::nullopt;
  endpoint.project_id = std::string(project);
  if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    const auto port = authority.substr(colon + 1);
    // Five digits at most keep stoul from overflowing; 99999 gets through here and fails the range
    // check below. "host:" fails because the port is empty.
    if (!all_digits(port) || port.size() > 5) return std::nullopt;
    const auto number = std::stoul(std::string(port));
    if (number == 0 || number > 65535) return std::nullopt;
    endpoint.port = static_cast<std::uint16_t>(number);
    authority = authority.substr(0, colon);
  }
  if (!is_host(authority)) return std::nullopt;
  endpoint.host = std::string(authority);
  return endpoint;
}

}  // namespace platform::crash

#pragma once
// The crash-report endpoint, a build setting in the ingest service's form:
// "https://<32 lower-case hex key>@<host>[:<port>]/<project id>". Anything else leaves the
// client disabled.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::crash {

struct Endpoint {
  std::string key;         // 32 lower-case hexadecimal digits
  std::string host;        // a DNS name or dotted address
  std::optional<std::uint16_t> port;
  std::string project_id;  // decimal digits
  friend bool operator==(const Endpoint&, const Endpoint&) = default;

  // "https://<host>[:<port>]/ingest/<project id>/events"
  std::string events_url() const;
};

std::optional<Endpoint> parse_endpoint(std::string_view text);

}  // namespace platform::crash

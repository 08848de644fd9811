/*
 * Decides whether a WebSocket address is acceptable: it must be a loopback address whose port is
 * held by a listener of the current user. `check_websocket_address` first has `loopback_endpoint`
 * extract address and port from the URL, then has `check_listener_owner` look that port up in the
 * kernel's TCP tables. `parse_tcp_listeners` turns each table into listeners, and `takes` tells
 * which of them would receive the connection.
 */
#include "ipc_client/loopback_listener.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include <boost/url/parse.hpp>

namespace ipc_client {
namespace {

namespace ip = boost::asio::ip;

constexpr std::string_view kListen = "0A";

// The whole text must be hexadecimal and fit 32 bits: "1F90" gives 8080, while "1F9G" fails
// because parsing stops before the end.
bool parse_hex(std::string_view text, std::uint32_t& value) {
  if (text.empty()) return false;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

// The kernel prints each 32-bit word of the address as it lies in memory, read as a host
// integer; copying the integer back into memory gives the address bytes in network order.
bool parse_address(std::string_view hex, bool v6, ip::address& address) {
  const std::size_t words = v6 ? 4 : 1;
  // The exact length, 8 digits for IPv4 or 32 for IPv6, keeps the `substr` calls below in range.
  if (hex.size() != words * 8) return false;
  std::array<unsigned char, 16> bytes{};
  for (std::size_t w = 0; w < words; ++w) {
    std::uint32_t word = 0;
    if (!parse_hex(hex.substr(w * 8, 8), word)) return false;
    // On a little-endian host "0100007F" becomes the integer 0x0100007F, which lies in memory as
    // 7F 00 00 01, that is 127.0.0.1.
    std::memcpy(bytes.data() + w * 4, &word, 4);
  }
  if (v6) {
    ip::address_v6::bytes_type raw;
    std::copy_n(bytes.begin(), 16, raw.begin());
    address = ip::address_v6(raw);
  } else {
    ip::address_v4::bytes_type raw;
    std::copy_n(bytes.begin(), 4, raw.begin());
    address = ip::address_v4(raw);
  }
  return true;
}

// A file that cannot be opened gives an empty string, which parses to no listeners. A system
// without a `tcp6` table therefore needs no special case.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether a listener bound to `bound` receives connections made to `target`: the same address,
// the wildcard of its family, or the IPv6 wildcard of a socket that also takes IPv4.
bool takes(const ip::address& bound, const ip::address& target) {
  if (bound == target) return true;
  if (bound.is_v4()) return target.is_v4() && bound.to_v4().is_unspecified();
  const auto v6 = bound.to_v6();
  // The IPv6 wildcard matches targets of both families.
  if (v6.is_unspecified()) return true;
  return target.is_v4() && v6.is_v4_mapped() &&
         ip::make_address_v4(ip::v4_mapped, v6) == target.to_v4();
}

}  // namespace

std::expected<LoopbackEndpoint, std::string> loopback_endpoint(std::string_view ws_url) {
  const auto url = boost::urls::parse_uri(ws_url);
  if (!url) return std::unexpected("URL error: " + url.error().message());
  if (url->scheme() != "ws") return std::unexpected(std::string("URL error: URL scheme not supported"));
  if (url->encoded_host().empty()) return std::unexpected(std::string("URL error: no host name in the URL"));
  LoopbackEndpoint endpoint;
  endpoint.port = url->has_port() ? url->port_number() : 80;
  switch (url->host_type()) {
    case boost::urls::host_type::ipv4:
      endpoint.address = ip::address_v4(url->host_ipv4_address().to_uint());
      break;
    case boost::urls::host_type::ipv6: {
      const auto bytes = url->host_ipv6_address().to_bytes();
      ip::address_v6::bytes_type raw;
      std::copy(bytes.begin(), bytes.end(), raw.begin());
      endpoint.address = ip::address_v6(raw);
      break;
    }
    // A host name, even "localhost", is not resolved. The address stays at its default, which is
    // not loopback, so the check below refuses it.
    default:
      break;
  }
  if (!endpoint.address.is_loopback())
    return std::unexpected("refusing the service's WebSocket address " + std::string(url->encoded_host()) +
                           ": only a loopback address is accepted");
  return endpoint;
}

// `v6` must match the table the text came from, since it fixes the expected address width. Rows
// that do not parse are skipped without an error.
std::vector<TcpListener> parse_tcp_listeners(std::string_view table, bool v6) {
  std::vector<TcpListener> listeners;
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the column names
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (state != kListen) continue;
    const auto colon = local.find(':');
    if (colon == std::string::npos) continue;
    TcpListener listener;
    std::uint32_t port = 0;
    if (!parse_address(std::string_view(local).substr(0, colon), v6, listener.address) ||
        !parse_hex(std::string_view(local).substr(colon + 1), port) || port > 0xFFFF)
      continue;
    listener.port = static_cast<std::uint16_t>(port);
    if (std::from_chars(uid.data(), uid.data() + uid.size(), listener.uid).ec != std::errc()) continue;
    listeners.push_back(listener);
  }
  return listeners;
}

std::expected<void, std::string> check_listener_owner(const LoopbackEndpoint& endpoint, unsigned uid,
                                                      const std::filesystem::path& proc_net) {
  bool found = false;
  for (const bool v6 : {false, true}) {
    for (const auto& listener : parse_tcp_listeners(read_text(proc_net / (v6 ? "tcp6" : "tcp")), v6)) {
      if (listener.port != endpoint.port || !takes(listener.address, endpoint.address)) continue;
      if (listener.uid != uid)
        return std::unexpected("refusing the service's WebSocket port " + std::to_string(endpoint.port) +
                               ": it is held by another user");
      found = true;
    }
  }
  // Unreadable tables end here too, so a lack of information refuses the address.
  if (!found)
    return std::unexpected("refusing the service's WebSocket port " + std::to_string(endpoint.port) +
                           ": no listener of this user holds it");
  return {};
}

std::expected<void, std::string> check_websocket_address(std::string_view ws_url) {
  auto endpoint = loopback_endpoint(ws_url);
  if (!endpoint) return std::unexpected(endpoint.error());
  return check_listener_owner(*endpoint, ::geteuid());
}

}  // namespace ipc_client

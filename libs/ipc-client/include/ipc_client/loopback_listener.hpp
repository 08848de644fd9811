#pragma once
// The WebSocket channel carries the service's token and every later call, so it is used only
// when it leads to this user's own service: a loopback address, and a listener on that port
// that belongs to this user. After the service has died, another local user could otherwise
// bind its port and collect the token.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace ipc_client {

struct LoopbackEndpoint {
  boost::asio::ip::address address;
  std::uint16_t port = 0;
};

// The address and port of a discovery record's "ws://" URL whose host is a loopback address
// literal (127.0.0.0/8 or ::1); anything else is refused with the reason.
std::expected<LoopbackEndpoint, std::string> loopback_endpoint(std::string_view ws_url);

struct TcpListener {
  boost::asio::ip::address address;
  std::uint16_t port = 0;
  unsigned uid = 0;
};

// The listening sockets of one of the kernel's TCP tables (the text of /proc/net/tcp, or of
// /proc/net/tcp6 when `v6`); lines that do not parse are skipped.
std::vector<TcpListener> parse_tcp_listeners(std::string_view table, bool v6);

// Whether every listener that could take a connection to `endpoint` belongs to `uid`, and
// there is one, from the tables under `proc_net`. The refusal says why.
std::expected<void, std::string> check_listener_owner(const LoopbackEndpoint& endpoint, unsigned uid,
                                                      const std::filesystem::path& proc_net = "/proc/net");

// Both checks for a discovery record's URL, against this process's user.
std::expected<void, std::string> check_websocket_address(std::string_view ws_url);

}  // namespace ipc_client

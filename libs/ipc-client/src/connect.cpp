#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

#include "ipc_client/client.hpp"
#include "ipc_client/loopback_listener.hpp"

namespace ipc_client {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

std::string append_query_param(std::string_view address, const std::optional<std::string>& token) {
  if (!token) return std::string(address);
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out(address);
  out += address.find('?') != std::string_view::npos ? '&' : '?';
  out += "token=";
  for (const char c : *token) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
  return out;
}

namespace {

struct WebSocketTarget {
  std::string host;         // for the Host header
  std::string target;       // path and query
  std::vector<tcp::endpoint> endpoints;
};

// The upgrade's Host header and target come from the address as written; the connection goes
// to the loopback endpoint already checked.
std::expected<WebSocketTarget, IpcError> websocket_target(std::string_view address, const LoopbackEndpoint& endpoint) {
  const auto url = boost::urls::parse_uri(address);
  if (!url) return std::unexpected(IpcError::unexpected("URL error: " + url.error().message()));
  WebSocketTarget out;
  out.host = std::string(url->encoded_host_and_port());
  out.target = url->encoded_path().empty() ? "/" : std::string(url->encoded_path());
  if (url->has_query()) out.target += "?" + std::string(url->encoded_query());
  out.endpoints.emplace_back(endpoint.address, endpoint.port);
  return out;
}

// The TCP connection and the upgrade share one deadline, so that a listener that accepts and
// then never answers cannot hold the caller for ever.
asio::awaitable<std::expected<WebSocketStream, IpcError>> open_websocket(
    const Strand& strand, std::string_view address, const LoopbackEndpoint& endpoint,
    std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto target = websocket_target(address, endpoint);
  if (!target) co_return std::unexpected(std::move(target.error()));
  WebSocketStream stream(strand);
  auto& tcp_layer = beast::get_lowest_layer(stream);
  boost::system::error_code ec;
  tcp_layer.expires_at(deadline);
  co_await tcp_layer.async_connect(target->endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::unexpected(IpcError::unexpected(ec.message()));
  tcp_layer.expires_at(deadline);
  co_await stream.async_handshake(target->host, target->target, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::unexpected(IpcError::unexpected(ec.message()));
  tcp_layer.expires_never();
  co_return std::move(stream);
}

}  // namespace

namespace {

// Owned copies made before the coroutine starts: GCC 12 mishandles by-value coroutine parameters
// built from temporaries of the caller.
asio::awaitable<std::expected<IpcClient, IpcError>> connect_with(asio::io_context& runtime,
                                                                 std::shared_ptr<const ClientEndpoints> shared_endpoints,
                                                                 std::shared_ptr<ClientOptions> shared_options) {
  const ClientEndpoints& endpoints = *shared_endpoints;
  ClientOptions& options = *shared_options;
  const Strand strand = asio::make_strand(runtime);
  if (endpoints.uds_path) {
    // Like the named pipe it stands in for: any failure falls through silently.
    auto socket = co_await open_unix_socket(strand, *endpoints.uds_path, options.service_uid);
    if (socket) co_return IpcClient::create(runtime, strand, make_stream_transport(std::move(*socket)), std::move(options));
  }
  if (endpoints.ws_url) {
    // The token goes out with the upgrade request: only to this user's listener on loopback.
    auto endpoint = loopback_endpoint(*endpoints.ws_url);
    if (!endpoint) co_return std::unexpected(IpcError::unexpected(endpoint.error()));
    if (auto owned = check_listener_owner(*endpoint, options.service_uid.value_or(::geteuid())); !owned)
      co_return std::unexpected(IpcError::unexpected(owned.error()));
    const std::string address = append_query_param(*endpoints.ws_url, endpoints.token);
    auto stream = co_await open_websocket(strand, address, *endpoint, options.websocket_open_limit);
    if (!stream) co_return std::unexpected(std::move(stream.error()));
    co_return IpcClient::create(runtime, strand, make_websocket_transport(std::move(*stream)), std::move(options));
  }
  co_return std::unexpected(IpcError::unexpected("no transport available in ClientEndpoints"));
}

}  // namespace

asio::awaitable<std::expected<IpcClient, IpcError>> IpcClient::connect(asio::io_context& runtime,
                                                                       ClientEndpoints endpoints,
                                                                       ClientOptions options) {
  return connect_with(runtime, std::make_shared<const ClientEndpoints>(std::move(endpoints)),
                      std::make_shared<ClientOptions>(std::move(options)));
}

}  // namespace ipc_client

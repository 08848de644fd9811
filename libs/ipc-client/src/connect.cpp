#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

#include "ipc_client/client.hpp"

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

asio::awaitable<std::expected<WebSocketTarget, IpcError>> resolve_target(const Strand& strand,
                                                                         std::string_view address) {
  const auto url = boost::urls::parse_uri(address);
  if (!url) co_return std::unexpected(IpcError::unexpected("URL error: " + url.error().message()));
  if (url->scheme() != "ws") co_return std::unexpected(IpcError::unexpected("URL error: URL scheme not supported"));
  if (url->encoded_host().empty()) co_return std::unexpected(IpcError::unexpected("URL error: no host name in the URL"));
  const std::uint16_t port = url->has_port() ? url->port_number() : 80;
  WebSocketTarget out;
  out.host = std::string(url->encoded_host_and_port());
  out.target = url->encoded_path().empty() ? "/" : std::string(url->encoded_path());
  if (url->has_query()) out.target += "?" + std::string(url->encoded_query());

  // Address literals need no resolver (and so no resolver thread).
  switch (url->host_type()) {
    case boost::urls::host_type::ipv4:
      out.endpoints.emplace_back(asio::ip::address_v4(url->host_ipv4_address().to_uint()), port);
      co_return out;
    case boost::urls::host_type::ipv6: {
      const auto bytes = url->host_ipv6_address().to_bytes();
      asio::ip::address_v6::bytes_type raw;
      std::copy(bytes.begin(), bytes.end(), raw.begin());
      out.endpoints.emplace_back(asio::ip::address_v6(raw), port);
      co_return out;
    }
    default:
      break;
  }
  tcp::resolver resolver(strand);
  boost::system::error_code ec;
  const std::string host(url->host());
  const std::string service = std::to_string(port);
  const auto results = co_await resolver.async_resolve(host, service, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::unexpected(IpcError::unexpected(ec.message()));
  for (const auto& entry : results) out.endpoints.push_back(entry.endpoint());
  co_return out;
}

// The TCP connection and the upgrade share one deadline, so that a listener that accepts and
// then never answers cannot hold the caller for ever.
asio::awaitable<std::expected<WebSocketStream, IpcError>> open_websocket(
    const Strand& strand, std::string_view address, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto target = co_await resolve_target(strand, address);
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
    const std::string address = append_query_param(*endpoints.ws_url, endpoints.token);
    auto stream = co_await open_websocket(strand, address, options.websocket_open_limit);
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

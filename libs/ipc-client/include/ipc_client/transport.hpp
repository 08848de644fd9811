#pragma once
// One open connection to the service as a reader half and a writer half. The stream kind (the
// Unix domain socket, which stands in for the service's named pipe here) carries
// Content-Length frames; the WebSocket kind carries one text message per message.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "ipc_client/ipc_error.hpp"

namespace ipc_client {

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
using UnixSocket = boost::asio::local::stream_protocol::socket;
using WebSocketStream = boost::beast::websocket::stream<boost::beast::tcp_stream>;

// A message text, none for a clean end of the connection, or the failure that ended it.
using InboundText = std::expected<std::optional<std::string>, IpcError>;

class TransportReader {
 public:
  virtual ~TransportReader() = default;
  // Only the reader task calls this, one call at a time.
  virtual boost::asio::awaitable<InboundText> next_inbound_text() = 0;
};

class TransportWriter {
 public:
  virtual ~TransportWriter() = default;
  // One whole message; the caller holds the connection's writer lock.
  virtual boost::asio::awaitable<std::expected<void, IpcError>> write_frame(std::string text) = 0;
  // The WebSocket's leave-taking: an empty Close frame. Errors are not reported.
  virtual boost::asio::awaitable<void> close_politely() { co_return; }
  // Drops the connection under whatever is still writing.
  virtual void force_close() = 0;
};

struct Transport {
  std::unique_ptr<TransportReader> reader;
  std::shared_ptr<TransportWriter> writer;
  bool websocket = false;
};

// Connects to the service's Unix socket; none when it cannot be reached or its listener is not
// of `service_uid` (this process's effective user when empty).
boost::asio::awaitable<std::optional<UnixSocket>> open_unix_socket(const Strand& strand,
                                                                    const std::filesystem::path& path,
                                                                    std::optional<unsigned> service_uid);

// Both halves share the socket, which closes once both are gone. The socket's executor must be
// the connection's strand.
Transport make_stream_transport(UnixSocket socket);
// The handshake must be done already; the stream's executor must be the connection's strand.
Transport make_websocket_transport(WebSocketStream stream);

}  // namespace ipc_client

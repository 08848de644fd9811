/*
 * Passes whole messages over a WebSocket stream that the reader and the writer share, so it lives
 * until both are gone. The end of the connection comes out of the reader as an empty result and
 * other failures as errors. The writer sends each text as one message and can end the connection
 * with a Close handshake or by shutting the TCP socket down at once.
 */
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/error.hpp>

#include "ipc_client/transport.hpp"
#include "protocol/utf8.hpp"

namespace ipc_client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

class WebSocketReader final : public TransportReader {
 public:
  explicit WebSocketReader(std::shared_ptr<WebSocketStream> stream) : stream_(std::move(stream)) {}

  asio::awaitable<InboundText> next_inbound_text() override {
    // Pings and pongs are answered and skipped inside the read; only messages come out.
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    co_await stream_->async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    // A Close frame and a bare end of the TCP stream are both treated as the normal end, not as an
    // error.
    if (ec == websocket::error::closed || ec == asio::error::eof) co_return std::nullopt;
    if (ec) co_return std::unexpected(IpcError::unexpected(ec.message()));
    std::string text = beast::buffers_to_string(buffer.data());
    // Beast checks the UTF-8 of text messages itself, so only binary ones need it here.
    if (!stream_->got_text()) {
      if (const auto bad = protocol::utf8::validate(text)) {
        co_return std::unexpected(IpcError::unexpected(bad->message()));
      }
    }
    co_return text;
  }

 private:
  std::shared_ptr<WebSocketStream> stream_;
};

class WebSocketWriter final : public TransportWriter {
 public:
  explicit WebSocketWriter(std::shared_ptr<WebSocketStream> stream) : stream_(std::move(stream)) {}

  asio::awaitable<std::expected<void, IpcError>> write_frame(std::string text) override {
    // Kept in the coroutine frame, because async_write needs the bytes to stay in place until it
    // completes.
    const std::string owned = std::move(text);
    stream_->text(true);
    boost::system::error_code ec;
    co_await stream_->async_write(asio::buffer(owned), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(IpcError::unexpected(ec.message()));
    co_return std::expected<void, IpcError>{};
  }

  asio::awaitable<void> close_politely() override {
    if (!stream_->is_open()) co_return;
    boost::system::error_code ec;
    // No status code: the Close frame goes out with an empty body.
    co_await stream_->async_close(websocket::close_reason{}, asio::redirect_error(asio::use_awaitable, ec));
  }

  void force_close() override {
    boost::system::error_code ignored;
    // Works below the WebSocket layer, so no Close frame is sent and pending reads and writes end.
    // Errors are ignored, as the socket may be closed already.
    beast::get_lowest_layer(*stream_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(*stream_).socket().close(ignored);
  }

 private:
  std::shared_ptr<WebSocketStream> stream_;
};

}  // namespace

Transport make_websocket_transport(WebSocketStream stream) {
  auto shared = std::make_shared<WebSocketStream>(std::move(stream));
  return {std::make_unique<WebSocketReader>(shared), std::make_shared<WebSocketWriter>(shared), true};
}

}  // namespace ipc_client

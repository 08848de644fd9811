#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "ipc_client/transport.hpp"
#include "protocol/framing.hpp"

namespace ipc_client {
namespace {

namespace asio = boost::asio;

protocol::IoError io_error_from(const boost::system::error_code& ec) {
  if (ec.category() == boost::system::system_category()) return protocol::io_error_from_errno(ec.value());
  return {protocol::IoErrorKind::Other, ec.message()};
}

// The reader task is the only reader of the socket, so bytes read ahead of the current frame
// stay with it. The frame reader asks for what it needs; when the buffer runs short the frame
// is read again from its start once more bytes have arrived, and the shortfall of a body is
// fetched in one go so that a body is parsed at most twice.
class InboundBuffer final : public protocol::ByteReader {
 public:
  std::expected<std::size_t, protocol::IoError> read(std::span<char> out) override {
    const std::size_t available = end_ - cursor_;
    if (available == 0 || (out.size() > available && !ended_)) {
      if (ended_) {
        if (error_) return std::unexpected(*error_);
        return 0;
      }
      short_by_ = out.size() - available;
      return std::unexpected(protocol::IoError{protocol::IoErrorKind::WouldBlock, "need more"});
    }
    const std::size_t n = std::min(out.size(), available);
    std::memcpy(out.data(), data_.data() + cursor_, n);
    cursor_ += n;
    return n;
  }

  bool starved() const { return short_by_ != 0; }
  std::size_t short_by() const { return short_by_; }
  void rewind() { cursor_ = frame_start_; short_by_ = 0; }
  void frame_done() {
    frame_start_ = cursor_;
    short_by_ = 0;
    if (frame_start_ == end_) frame_start_ = cursor_ = end_ = 0;
  }

  // Room for at least `wanted` more bytes past the end.
  asio::mutable_buffer space(std::size_t wanted) {
    if (frame_start_ > 0 && frame_start_ == end_) frame_start_ = cursor_ = end_ = 0;
    if (frame_start_ > 0 && data_.size() - end_ < wanted) {
      std::memmove(data_.data(), data_.data() + frame_start_, end_ - frame_start_);
      end_ -= frame_start_;
      cursor_ -= frame_start_;
      frame_start_ = 0;
    }
    if (data_.size() - end_ < wanted) data_.resize(end_ + wanted);
    return asio::buffer(data_.data() + end_, data_.size() - end_);
  }
  void filled(std::size_t n) { end_ += n; }
  void ended(std::optional<protocol::IoError> error) {
    ended_ = true;
    error_ = std::move(error);
  }

 private:
  std::vector<char> data_ = std::vector<char>(16 * 1024);
  std::size_t frame_start_ = 0;
  std::size_t cursor_ = 0;
  std::size_t end_ = 0;
  std::size_t short_by_ = 0;
  bool ended_ = false;
  std::optional<protocol::IoError> error_;
};

class StreamReader final : public TransportReader {
 public:
  explicit StreamReader(std::shared_ptr<UnixSocket> socket) : socket_(std::move(socket)) {}

  asio::awaitable<InboundText> next_inbound_text() override {
    while (true) {
      auto frame = protocol::framing::read_frame(buffer_);
      if (!buffer_.starved()) {
        if (!frame) co_return std::unexpected(IpcError::io(std::move(frame.error())));
        buffer_.frame_done();
        co_return std::move(*frame);
      }
      const std::size_t wanted = std::max<std::size_t>(buffer_.short_by(), 1);
      buffer_.rewind();
      boost::system::error_code ec;
      const std::size_t n = co_await asio::async_read(
          *socket_, buffer_.space(std::max<std::size_t>(wanted, 4096)), asio::transfer_at_least(wanted),
          asio::redirect_error(asio::use_awaitable, ec));
      buffer_.filled(n);
      if (ec == asio::error::operation_aborted) co_return std::unexpected(IpcError::io(io_error_from(ec)));
      if (ec == asio::error::eof) buffer_.ended(std::nullopt);
      else if (ec) buffer_.ended(io_error_from(ec));
    }
  }

 private:
  std::shared_ptr<UnixSocket> socket_;
  InboundBuffer buffer_;
};

class StreamWriter final : public TransportWriter {
 public:
  explicit StreamWriter(std::shared_ptr<UnixSocket> socket) : socket_(std::move(socket)) {
    // Writes are tried at once and only wait for the socket when it is full.
    boost::system::error_code ignored;
    socket_->non_blocking(true, ignored);
  }

  // Header and body leave in one gathered write, without joining them into one buffer.
  asio::awaitable<std::expected<void, IpcError>> write_frame(std::string text) override {
    const std::string body = std::move(text);
    const std::string header = protocol::framing::header_block(body.size());
    const auto rest = [&](std::size_t done) {
      std::array<asio::const_buffer, 2> out{asio::buffer(header), asio::buffer(body)};
      if (done < header.size()) {
        out[0] += done;
      } else {
        out[0] = asio::const_buffer();
        out[1] += done - header.size();
      }
      return out;
    };
    const std::size_t total = header.size() + body.size();
    std::size_t done = 0;
    boost::system::error_code ec;
    while (done < total) {
      const std::size_t n = socket_->write_some(rest(done), ec);
      if (ec == asio::error::interrupted) continue;
      if (ec) break;
      done += n;
    }
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      ec = {};
      co_await asio::async_write(*socket_, rest(done), asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec) co_return std::unexpected(IpcError::io(io_error_from(ec)));
    co_return std::expected<void, IpcError>{};
  }

  void force_close() override {
    boost::system::error_code ignored;
    socket_->shutdown(UnixSocket::shutdown_both, ignored);
  }

 private:
  std::shared_ptr<UnixSocket> socket_;
};

// The credentials the kernel recorded for the listening end when it connected.
bool peer_is(UnixSocket& socket, unsigned uid) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == uid;
}

}  // namespace

asio::awaitable<std::optional<UnixSocket>> open_unix_socket(const Strand& strand, const std::filesystem::path& path,
                                                            std::optional<unsigned> service_uid) {
  UnixSocket socket(strand);
  boost::system::error_code ec;
  asio::local::stream_protocol::endpoint endpoint;
  try {
    endpoint = asio::local::stream_protocol::endpoint(path.string());
  } catch (const std::exception&) {
    co_return std::nullopt;  // a path too long for a socket address cannot be the service's
  }
  co_await socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::nullopt;
  // Only a service of our own user is spoken to: a socket that another user put at the path
  // must not receive our calls.
  if (!peer_is(socket, service_uid.value_or(::geteuid()))) co_return std::nullopt;
  co_return std::move(socket);
}

Transport make_stream_transport(UnixSocket socket) {
  auto shared = std::make_shared<UnixSocket>(std::move(socket));
  return {std::make_unique<StreamReader>(shared), std::make_shared<StreamWriter>(shared), false};
}

}  // namespace ipc_client

/*
 * Translates errno values into the error kinds and implements the in-memory reader and writer
 * behind the same interfaces as a real descriptor.
 */
#include "protocol/io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace protocol {

IoError io_error_from_errno(int code) {
  IoErrorKind kind = IoErrorKind::Other;
  switch (code) {
    case EINTR: kind = IoErrorKind::Interrupted; break;
    case EPIPE: kind = IoErrorKind::BrokenPipe; break;
    case ECONNRESET: kind = IoErrorKind::ConnectionReset; break;
    case EAGAIN: kind = IoErrorKind::WouldBlock; break;
    default: break;
  }
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return {kind, std::string(text) + " (os error " + std::to_string(code) + ")"};
}

std::expected<std::size_t, IoError> MemoryReader::read(std::span<char> buffer) {
  const std::size_t n = std::min(buffer.size(), remaining());
  // At the end of the block n is 0, which callers take as end of stream. Skipping the copy keeps
  // possibly null pointers of empty spans out of memcpy.
  if (n != 0) std::memcpy(buffer.data(), bytes_.data() + offset_, n);
  offset_ += n;
  return n;
}

std::expected<std::size_t, IoError> StringWriter::write(std::span<const char> bytes) {
  bytes_.append(bytes.data(), bytes.size());
  // The whole span is accepted at once, so this writer produces no short writes.
  return bytes.size();
}

}  // namespace protocol

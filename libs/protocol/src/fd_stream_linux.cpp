/*
 * Turns single system calls on the borrowed descriptor into a byte count or an IoError, leaving
 * short transfers and retries to the caller.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "protocol/io.hpp"

namespace protocol {

std::expected<std::size_t, IoError> FdStream::read(std::span<char> buffer) {
  const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(io_error_from_errno(errno));
  return static_cast<std::size_t>(n);
}

std::expected<std::size_t, IoError> FdStream::write(std::span<const char> bytes) {
  // MSG_NOSIGNAL keeps a vanished peer from killing the process with SIGPIPE.
  ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  // send works on sockets alone; a pipe fails with ENOTSOCK and goes through write.
  if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, bytes.data(), bytes.size());
  if (n < 0) return std::unexpected(io_error_from_errno(errno));
  return static_cast<std::size_t>(n);
}

}  // namespace protocol

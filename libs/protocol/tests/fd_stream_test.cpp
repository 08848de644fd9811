/*
 * Runs the framing over real descriptors to check what in-memory streams cannot show: data
 * crossing a socket pair, a peer that has closed, and a descriptor that is invalid.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "protocol/framing.hpp"

namespace protocol {
namespace {

struct SocketPair {
  int fds[2] = {-1, -1};
  SocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  }
  ~SocketPair() {
    for (int fd : fds) if (fd >= 0) ::close(fd);
  }
  // The slot is reset to -1 so that the destructor does not close the same number again.
  void close_end(int i) {
    ::close(fds[i]);
    fds[i] = -1;
  }
};

TEST(FdStream, CarriesFramesOverAStreamSocket) {
  SocketPair pair;
  FdStream writer(pair.fds[0]);
  FdStream reader(pair.fds[1]);
  ASSERT_TRUE(framing::write_frame(writer, R"({"jsonrpc":"2.0","method":"a"})"));
  ASSERT_TRUE(framing::write_frame(writer, ""));
  // Closing the writing end leaves the sent bytes readable. After both frames the next read
  // returns 0, which read_frame reports as a clean end.
  pair.close_end(0);
  const auto first = framing::read_frame(reader);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, R"({"jsonrpc":"2.0","method":"a"})");
  const auto second = framing::read_frame(reader);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(**second, "");
  const auto end = framing::read_frame(reader);
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

TEST(FdStream, ReportsAVanishedPeerInsteadOfDying) {
  SocketPair pair;
  pair.close_end(1);
  FdStream writer(pair.fds[0]);
  const auto result = framing::write_frame(writer, "{}");
  ASSERT_FALSE(result);
  // Reaching this line also shows that no SIGPIPE ended the process.
  EXPECT_EQ(result.error(), (IoError{IoErrorKind::BrokenPipe, "Broken pipe (os error 32)"}));
}

TEST(FdStream, ReportsABadDescriptor) {
  FdStream stream(-1);
  char byte = 0;
  const auto got = stream.read(std::span<char>(&byte, 1));
  ASSERT_FALSE(got);
  // EBADF has no kind of its own, so it maps to Other.
  EXPECT_EQ(got.error(), (IoError{IoErrorKind::Other, "Bad file descriptor (os error 9)"}));
}

}  // namespace
}  // namespace protocol

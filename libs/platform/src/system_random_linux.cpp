#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/install_id.hpp"

namespace platform {

void system_random(std::span<std::uint8_t> into) {
  while (!into.empty()) {
    ssize_t got = ::getrandom(into.data(), into.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without the system's random source there is no safe identifier to make.
      std::fputs("the system random source failed\n", stderr);
      std::abort();
    }
    into = into.subspan(static_cast<std::size_t>(got));
  }
}

}  // namespace platform

// Any file content in the outbox: the reader never crashes and keeps an accepted body unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host_crash/outbox.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto body = host_crash::read_outbox_entry(text);
  if (body && *body != text) std::abort();
  return 0;
}

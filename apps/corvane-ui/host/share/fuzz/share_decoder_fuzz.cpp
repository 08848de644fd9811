// The card decoder takes any text without failing, and what it accepts encodes back to the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host_share/share.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto decoded = host_share::decode_base64(text);
  if (decoded && host_share::encode_base64(*decoded) != text) std::abort();
  (void)host_share::sanitize_stem(text);
  return 0;
}

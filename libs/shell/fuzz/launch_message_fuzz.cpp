// Hand-overs of a second launch: decoding never crashes, and what decodes encodes back to a
// message that decodes to the same launch.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/plugins/single_instance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto launch = shell::plugins::decode_launch(text);
  if (!launch) return 0;
  auto again = shell::plugins::decode_launch(shell::plugins::encode_launch(*launch));
  if (!again || *again != *launch) __builtin_trap();
  return 0;
}

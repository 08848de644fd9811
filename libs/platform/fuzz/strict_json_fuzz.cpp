// Any bytes: the strict reader never crashes, every refusal has a message and a place, and a
// value without repeated keys survives writing and reading again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/strict_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = platform::json::parse_unique(text);
  if (!value) {
    const auto& e = value.error();
    if (e.message.empty() || e.at.line == 0) std::abort();
    return 0;
  }
  auto again = platform::json::parse_unique(value->dump());
  if (!again || *again != *value) std::abort();
  return 0;
}

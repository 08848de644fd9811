// Any file content: the start-up failure reader never crashes, and a record it accepts, written
// as the user interface receives it, reads back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/startup_failure.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = platform::parse_startup_failure(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record) return 0;
  auto again = platform::parse_startup_failure(platform::to_json(*record).dump());
  if (!again || !(*again == *record)) std::abort();
  return 0;
}

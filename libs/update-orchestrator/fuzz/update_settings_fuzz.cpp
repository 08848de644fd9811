// Any bytes: the update settings reader never crashes, and what it accepts is written in a form
// that reads to the same record and writes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update_orchestrator/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmoor_update_orchestrator::settings;
  auto read = parse_update_settings(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read) {
    if (read.error().text().empty()) std::abort();
    return 0;
  }
  const auto bytes = update_settings_bytes(*read);
  auto again = parse_update_settings(bytes);
  if (!again || !(*again == *read) || update_settings_bytes(*again) != bytes) std::abort();
  return 0;
}

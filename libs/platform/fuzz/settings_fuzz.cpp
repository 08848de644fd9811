// Any bytes: the settings reader never crashes, and what it accepts is written back in a form
// that reads to the same settings and writes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::settings;
  auto loaded = parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!loaded) {
    if (loaded.error().text().empty()) std::abort();
    return 0;
  }
  auto bytes = to_json_pretty(loaded->settings);
  if (!bytes) std::abort();
  auto again = parse(*bytes);
  if (!again || again->legacy_keys_dropped || !(again->settings == loaded->settings)) std::abort();
  auto rewritten = to_json_pretty(again->settings);
  if (!rewritten || *rewritten != *bytes) std::abort();
  return 0;
}

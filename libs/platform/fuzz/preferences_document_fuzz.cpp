// Any document text: the readers never crash, and a preferences document they accept, written the
// way the service writes it, reads back to the same document. The same text as the service's file
// must not crash the consent reader's parser either.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/preferences.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::preferences;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_preferences_file(text);
  auto value = platform::json::parse(text);
  if (!value) return 0;
  (void)read_known_devices_document(*value);
  auto read = read_preferences_document(*value);
  if (!read) return 0;
  const auto written = nlohmann::json{{"version", read->version}, {"value", to_json(read->value)}}.dump();
  auto again = parse_preferences_document(std::string_view(written));
  if (!again || !(*again == *read)) std::abort();
  return 0;
}

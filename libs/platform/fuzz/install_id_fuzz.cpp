// Any file content: the install-id reader never crashes, and an accepted identifier's canonical
// text reads back to the same identifier.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/install_id.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto id = platform::decode_install_id(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!id) {
    if (id.error().empty()) std::abort();
    return 0;
  }
  const auto text = id->text();
  if (text.size() != 36) std::abort();
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) std::abort();
  }
  auto again = platform::InstallId::parse(text);
  if (!again || !(*again == *id)) std::abort();
  return 0;
}

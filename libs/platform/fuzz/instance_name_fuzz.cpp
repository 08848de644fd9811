// Any value of the instance variable must give either no instance or a name that is safe to
// put into a file name: 1 to 32 of [a-z0-9-], never "default".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/paths.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const auto name = platform::instance_name_from(raw);
  if (!name) return 0;
  if (name->empty() || name->size() > 32 || *name == "default") std::abort();
  for (char c : *name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) std::abort();
  }
  return 0;
}

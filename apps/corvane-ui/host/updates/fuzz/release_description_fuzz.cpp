// Any bytes as a release description: the reader never crashes, and what it accepts holds a
// semantic version and an HTTPS download address with a signature.
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host_updates/release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto release = host_updates::parse_release(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!release) {
    if (release.error().empty()) std::abort();
    return 0;
  }
  if (release->semantic_version.text() != release->version) std::abort();
  // The scheme is case-insensitive; anything but https would be a fault.
  std::string scheme = release->url.substr(0, 6);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "https:") std::abort();
  if (release->signature.empty()) std::abort();
  (void)host_updates::is_critical(*release);
  return 0;
}

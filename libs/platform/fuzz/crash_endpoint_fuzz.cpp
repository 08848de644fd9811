// Any text as the endpoint setting: an accepted one names an events address in the same form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/crash_endpoint.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto endpoint = platform::crash::parse_endpoint(text);
  if (!endpoint) return 0;
  const auto url = endpoint->events_url();
  if (!url.starts_with("https://" + endpoint->host) || !url.ends_with("/events")) std::abort();
  return 0;
}

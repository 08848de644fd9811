// Any text as the page's error report: the reader never crashes, and an accepted report becomes
// an event that scrubs and serialises without a fault.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/crash_scrub.hpp"
#include "platform/ui_error_report.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = platform::json::parse(text);
  if (!value) return 0;
  auto report = platform::crash::read_ui_error_report(*value);
  if (!report) return 0;
  auto event = platform::crash::scrub_crash_event(platform::crash::sanitize_ui_error_report(*report));
  if (event.exceptions.size() != 1) std::abort();
  if (event.exceptions.front().stacktrace && event.exceptions.front().stacktrace->frames.size() > 64) std::abort();
  (void)platform::crash::to_json(event).dump();
  return 0;
}

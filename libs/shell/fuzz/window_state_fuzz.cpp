// The window-state file: any content reads without a crash, and what it reads writes back to a
// file that reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/plugins/window_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto states = shell::plugins::parse_window_states(text);
  auto written = shell::plugins::serialize_window_states(states);
  if (shell::plugins::parse_window_states(written) != states) __builtin_trap();
  return 0;
}

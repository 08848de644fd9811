#pragma once
// The text form of a system-wide shortcut: modifier names and one key joined by "+", such as
// "Ctrl+Alt+T". The key is named by its physical position (the page sends the keyboard event's
// `code`, "KeyT"); a single letter or digit is accepted as a shorthand for that position, so a
// shortcut means the same key whatever keyboard layout is active.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace shell::plugins {

enum Modifier : std::uint8_t {
  kShift = 1,
  kControl = 2,
  kAlt = 4,
  kSuper = 8,
};

struct Accelerator {
  std::uint8_t modifiers = 0;  // Modifier bits
  std::string code;            // the key's `code` name in its canonical spelling ("KeyT")
  unsigned evdev = 0;          // the key's Linux input code (KEY_T)
  bool operator==(const Accelerator&) const = default;
};

// Names are compared without letter case. The error says what is wrong with the text.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace shell::plugins

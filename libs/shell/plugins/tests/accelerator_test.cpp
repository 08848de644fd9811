/*
 * Checks parse_accelerator against two tables: texts it accepts, with the modifiers, page key code
 * and kernel key number expected, and texts it refuses, with the exact message.
 */
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "shell/plugins/accelerator.hpp"

namespace shell::plugins {
namespace {

struct Good {
  const char* text;
  std::uint8_t modifiers;
  const char* code;
  unsigned evdev;
};

TEST(Accelerator, ReadsDefaultsPageCodesAndShorthands) {
  // Different spellings must give one result: "Ctrl+Alt+T" and "ctrl+alt+keyt" both yield KeyT,
  // Meta counts as Super, and spaces around parts are dropped. F1 alone shows that a modifier is
  // not required.
  const Good cases[] = {
      {"Ctrl+Alt+C", kControl | kAlt, "KeyC", KEY_C},
      {"Ctrl+Alt+T", kControl | kAlt, "KeyT", KEY_T},
      {"ctrl+alt+keyt", kControl | kAlt, "KeyT", KEY_T},
      {"Control+Shift+Digit7", kControl | kShift, "Digit7", KEY_7},
      {"Alt+Ctrl+w", kControl | kAlt, "KeyW", KEY_W},
      {" Super + F12 ", kSuper, "F12", KEY_F12},
      {"Meta+Alt+ArrowLeft", kSuper | kAlt, "ArrowLeft", KEY_LEFT},
      {"CommandOrControl+Numpad3", kControl, "Numpad3", KEY_KP3},
      {"Shift+BracketLeft", kShift, "BracketLeft", KEY_LEFTBRACE},
      {"F1", 0, "F1", KEY_F1},
      {"Ctrl+Space", kControl, "Space", KEY_SPACE},
      // Further codes a keyboard event names: Japanese layout keys and media keys.
      {"Ctrl+Alt+IntlRo", kControl | kAlt, "IntlRo", KEY_RO},
      {"Alt+AudioVolumeUp", kAlt, "AudioVolumeUp", KEY_VOLUMEUP},
      {"Ctrl+MediaPlayPause", kControl, "MediaPlayPause", KEY_PLAYPAUSE},
      {"Shift+NumpadEqual", kShift, "NumpadEqual", KEY_KPEQUAL},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    // ASSERT leaves the test here, because the next line reads the value and a failed parse has
    // none.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, (Accelerator{c.modifiers, c.code, c.evdev})) << c.text;
  }
}

TEST(Accelerator, RefusesWithTheReason) {
  // Empty text, a doubled plus and a trailing plus all count as an empty part. The long run of
  // nines does not fit in 64 bits and must be refused, not wrapped into a valid number. With two
  // keys the message gives the first as its code and the second as typed: KeyT and R.
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl+Alt", "a shortcut needs a key besides its modifiers"},
      {"", "empty part in the shortcut"},
      {"Ctrl++T", "empty part in the shortcut"},
      {"Ctrl+Alt+", "empty part in the shortcut"},
      {"Ctrl+Hyper+T", "unknown key Hyper"},
      {"Ctrl+F25", "unknown key F25"},
      {"Ctrl+F0", "unknown key F0"},
      {"Ctrl+T+R", "more than one key: KeyT and R"},
      {"T+Ctrl", "a modifier (Ctrl) after the key"},
      {"Ctrl+é", "unknown key é"},
      {"Alt+F99999999999999999999", "unknown key F99999999999999999999"},
      {"+", "empty part in the shortcut"},
      {"Ctrl+KeyAB", "unknown key KeyAB"},
      {"Ctrl+Digit", "unknown key Digit"},
  };
  for (const auto& [text, reason] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), reason) << text;
  }
}

}  // namespace
}  // namespace shell::plugins

/*
 * Turns shortcut text such as "Ctrl+Shift+K" into an Accelerator: modifier bits, one canonical key
 * name and the kernel's number for that key. parse_accelerator splits the text at the plus signs
 * and tries each part as a modifier before looking it up as a key. Names are matched without
 * regard to case, and a failure comes back as a text that says which part was wrong. Nothing is
 * kept between calls.
 */
#include "shell/plugins/accelerator.hpp"

#include <linux/input-event-codes.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ascii.hpp"

namespace shell::plugins {
namespace {

// The spelling in code is also the one reported back, whatever case the caller used.
struct KeyName {
  std::string_view code;
  unsigned evdev;
};

// Physical keys by their keyboard-event `code` names.
constexpr KeyName kNamedKeys[] = {
    {"Escape", KEY_ESC},          {"Minus", KEY_MINUS},
    {"Equal", KEY_EQUAL},         {"Backspace", KEY_BACKSPACE},
    {"Tab", KEY_TAB},             {"BracketLeft", KEY_LEFTBRACE},
    {"BracketRight", KEY_RIGHTBRACE}, {"Enter", KEY_ENTER},
    {"Semicolon", KEY_SEMICOLON}, {"Quote", KEY_APOSTROPHE},
    {"Backquote", KEY_GRAVE},     {"Backslash", KEY_BACKSLASH},
    {"Comma", KEY_COMMA},         {"Period", KEY_DOT},
    {"Slash", KEY_SLASH},         {"Space", KEY_SPACE},
    {"IntlBackslash", KEY_102ND}, {"Home", KEY_HOME},
    {"End", KEY_END},             {"PageUp", KEY_PAGEUP},
    {"PageDown", KEY_PAGEDOWN},   {"Insert", KEY_INSERT},
    {"Delete", KEY_DELETE},       {"ArrowUp", KEY_UP},
    {"ArrowDown", KEY_DOWN},      {"ArrowLeft", KEY_LEFT},
    {"ArrowRight", KEY_RIGHT},    {"PrintScreen", KEY_SYSRQ},
    {"Pause", KEY_PAUSE},         {"NumpadAdd", KEY_KPPLUS},
    {"NumpadSubtract", KEY_KPMINUS}, {"NumpadMultiply", KEY_KPASTERISK},
    {"NumpadDivide", KEY_KPSLASH}, {"NumpadDecimal", KEY_KPDOT},
    {"NumpadEnter", KEY_KPENTER},  {"NumpadEqual", KEY_KPEQUAL},
    {"NumpadComma", KEY_KPCOMMA},  {"IntlRo", KEY_RO},
    {"IntlYen", KEY_YEN},          {"ContextMenu", KEY_COMPOSE},
    {"AudioVolumeMute", KEY_MUTE}, {"AudioVolumeDown", KEY_VOLUMEDOWN},
    {"AudioVolumeUp", KEY_VOLUMEUP}, {"MediaPlayPause", KEY_PLAYPAUSE},
    {"MediaStop", KEY_STOPCD},     {"MediaTrackNext", KEY_NEXTSONG},
    {"MediaTrackPrevious", KEY_PREVIOUSSONG},
};

// Indexed by distance from 'A'. A table is needed because the kernel numbers keys by their place
// on the keyboard, not by the alphabet.
constexpr std::array<unsigned, 26> kLetters = {
    KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
    KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
// Indexed by the digit's value, so 0 comes first here although the kernel numbers it after 9.
constexpr std::array<unsigned, 10> kDigits = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                                              KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
constexpr std::array<unsigned, 10> kNumpad = {KEY_KP0, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4,
                                              KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9};
// Indexed by the number less one. The kernel's values have gaps, for example between F10 and F11,
// so they cannot be computed from KEY_F1.
constexpr std::array<unsigned, 24> kFunction = {
    KEY_F1,  KEY_F2,  KEY_F3,  KEY_F4,  KEY_F5,  KEY_F6,  KEY_F7,  KEY_F8,
    KEY_F9,  KEY_F10, KEY_F11, KEY_F12, KEY_F13, KEY_F14, KEY_F15, KEY_F16,
    KEY_F17, KEY_F18, KEY_F19, KEY_F20, KEY_F21, KEY_F22, KEY_F23, KEY_F24};

using platform::ascii::equal_ignoring_case;
using platform::ascii::to_upper;

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Several names share a bit, so "Ctrl+Control+K" equals "Ctrl+K". CmdOrCtrl means Control here,
// while Cmd alone means Super.
std::optional<std::uint8_t> modifier(std::string_view name) {
  static constexpr std::pair<std::string_view, std::uint8_t> kNames[] = {
      {"Ctrl", kControl},   {"Control", kControl}, {"CmdOrCtrl", kControl},
      {"CommandOrControl", kControl}, {"Alt", kAlt}, {"Option", kAlt},
      {"AltGr", kAlt},      {"Shift", kShift},     {"Super", kSuper},
      {"Meta", kSuper},     {"Cmd", kSuper},       {"Command", kSuper},
  };
  for (auto [text, bit] : kNames)
    if (equal_ignoring_case(name, text)) return bit;
  return std::nullopt;
}

// A number 1..limit after `prefix`, such as the 7 of "F7".
std::optional<unsigned> index_after(std::string_view name, std::string_view prefix,
                                    unsigned limit) {
  // The prefix alone is refused, which also guarantees that the character read at
  // name[prefix.size()] below exists.
  if (name.size() <= prefix.size() || !equal_ignoring_case(name.substr(0, prefix.size()), prefix))
    return std::nullopt;
  unsigned n = 0;
  for (char c : name.substr(prefix.size())) {
    // The bound on n stops long numbers before they can overflow: "F9999" reaches 999 after three
    // digits and is refused at the fourth.
    if (c < '0' || c > '9' || n > 100) return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  // Leading zeros are refused, so "F07" is no key. With limit 24, F1 and F24 pass while F0 and F25
  // do not.
  if (name[prefix.size()] == '0' || n < 1 || n > limit) return std::nullopt;
  return n;
}

// Tries the key families in turn and leaves the modifiers at 0 for parse_accelerator to fill in.
std::optional<Accelerator> key(std::string_view name) {
  // Gives the last character when the name is the prefix plus exactly one more: "KeyK" with "Key"
  // gives K, and "k" with no prefix gives k.
  auto single = [&](std::string_view prefix) -> std::optional<char> {
    if (name.size() == prefix.size() + 1 && equal_ignoring_case(name.substr(0, prefix.size()), prefix))
      return name.back();
    return std::nullopt;
  };
  auto letter = [](char c) -> std::optional<unsigned> {
    c = to_upper(c);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A');
    return std::nullopt;
  };
  auto digit = [](char c) -> std::optional<unsigned> {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    return std::nullopt;
  };
  // "k", "K" and "keyk" all end as the code "KeyK", so one key has one name.
  for (std::string_view prefix : {std::string_view{}, std::string_view{"Key"}}) {
    if (auto c = single(prefix); c && letter(*c))
      return Accelerator{0, std::string("Key") + to_upper(*c),
                         kLetters[*letter(*c)]};
  }
  for (std::string_view prefix : {std::string_view{}, std::string_view{"Digit"}}) {
    if (auto c = single(prefix); c && digit(*c))
      return Accelerator{0, std::string("Digit") + *c, kDigits[*digit(*c)]};
  }
  // "NumpadAdd" has more than one character after the prefix, so it falls through to the named
  // keys.
  if (auto c = single("Numpad"); c && digit(*c))
    return Accelerator{0, std::string("Numpad") + *c, kNumpad[*digit(*c)]};
  // "F" alone was already taken as a letter above; "F7" reads kFunction[6].
  if (auto n = index_after(name, "F", 24))
    return Accelerator{0, "F" + std::to_string(*n), kFunction[*n - 1]};
  for (const auto& k : kNamedKeys)
    if (equal_ignoring_case(name, k.code)) return Accelerator{0, std::string(k.code), k.evdev};
  return std::nullopt;
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::string_view rest = text;
  while (true) {
    auto plus = rest.find('+');
    // Text without a plus sign gives a single token, which is empty for empty text. "Ctrl++" gives
    // two empty tokens and is refused, so the plus key has to be named, as in "NumpadAdd".
    tokens.push_back(trim(rest.substr(0, plus)));
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  std::uint8_t modifiers = 0;
  std::optional<Accelerator> found;
  for (auto token : tokens) {
    if (token.empty()) return std::unexpected(std::string("empty part in the shortcut"));
    if (auto bit = modifier(token)) {
      // Modifiers must come first: "K+Ctrl" is an error, not another spelling of "Ctrl+K".
      if (found) return std::unexpected("a modifier (" + std::string(token) + ") after the key");
      modifiers |= *bit;
      continue;
    }
    if (found) return std::unexpected("more than one key: " + found->code + " and " + std::string(token));
    found = key(token);
    if (!found) return std::unexpected("unknown key " + std::string(token));
  }
  if (!found) return std::unexpected(std::string("a shortcut needs a key besides its modifiers"));
  found->modifiers = modifiers;
  return *found;
}

}  // namespace shell::plugins

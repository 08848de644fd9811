#include "platform/log_redaction.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/utf8.hpp"

namespace platform::logs {
namespace {

// The first two carry the user's macro and keymap contents, the others credentials.
constexpr std::array<std::string_view, 12> kSensitiveKeys = {
    "macro_content", "keymap_content", "sendrel_token", "token",
    "access_token",  "refresh_token",  "session_token", "ws_token",
    "accessToken",   "refreshToken",   "sessionToken",  "csrfToken",
};

// Pass numbering: the three prefix markers, then per key its assignment and its JSON form.
constexpr int kBearerPass = 0;
constexpr int kAuthorizationPass = 1;
constexpr int kTokenPrefixPass = 2;
constexpr int assignment_pass(std::size_t key) { return 3 + 2 * static_cast<int>(key); }
constexpr int json_pass(std::size_t key) { return 4 + 2 * static_cast<int>(key); }
constexpr int kPassCount = 3 + 2 * static_cast<int>(kSensitiveKeys.size());
static_assert(kPassCount == 27);

static_assert(kServiceTokenPrefix.size() == 5 && kServiceTokenPrefix[3] >= '0' &&
                  kServiceTokenPrefix[3] <= '9' && kServiceTokenPrefix[4] == '_',
              "the service's token prefix is three lower-case letters, a digit and '_'");

enum class EndSet { A, B };

bool ends_value(char32_t c, EndSet set) {
  if (utf8::is_white_space(c) || c == U'"' || c == U'\'' || c == U',') return true;
  return set == EndSet::B && c == U'}';
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of an unquoted value that starts at `from`: the first ending character, or the end.
std::size_t value_end(std::string_view text, std::size_t from, EndSet set) {
  std::size_t i = from;
  while (i < text.size()) {
    const utf8::Decoded d = utf8::decode(text, i);
    if (ends_value(d.code_point, set)) break;
    i += d.length;
  }
  return i;
}

// The closing quote of a quoted value whose contents start at `from`, skipping backslash escapes
// (the escaped quote of a JSON string or a debug-formatted text is part of the value), or the end.
std::size_t closing_quote(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size()) {
    if (text[i] == '"') return i;
    i += text[i] == '\\' ? 2 : 1;
  }
  return text.size();
}

// A prefix marker or an assignment form: each value is dropped and the marker appended. After an
// assignment a value that opens with a double quote runs to its closing quote, so a quoted
// secret (as in token="abc") is dropped whole instead of leaving it after an empty value.
std::string redact_unquoted(std::string_view text, std::string_view pattern, EndSet set,
                            bool quoted_values) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(pattern, pos)) != std::string_view::npos;) {
    const std::size_t value = hit + pattern.size();
    out.append(text.substr(pos, value - pos));
    if (quoted_values && value < text.size() && text[value] == '"') {
      out.push_back('"');
      out.append(kRedactedMarker);
      pos = closing_quote(text, value + 1);
    } else {
      out.append(kRedactedMarker);
      pos = value_end(text, value, set);
    }
    if (pos >= text.size()) return out;
  }
  out.append(text.substr(pos));
  return out;
}

// Where the value of a JSON member starts when `text` holds `"key"` at `at` followed by a colon
// and an opening quote (JSON white space allowed around the colon), or npos.
std::size_t json_value_start(std::string_view text, std::size_t after_key) {
  std::size_t i = after_key;
  while (i < text.size() && is_json_space(text[i])) ++i;
  if (i >= text.size() || text[i] != ':') return std::string_view::npos;
  ++i;
  while (i < text.size() && is_json_space(text[i])) ++i;
  if (i >= text.size() || text[i] != '"') return std::string_view::npos;
  return i + 1;
}

std::string redact_json_member(std::string_view text, std::string_view key) {
  std::string quoted_key;
  quoted_key.reserve(key.size() + 2);
  quoted_key.push_back('"');
  quoted_key.append(key);
  quoted_key.push_back('"');

  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  std::size_t search = 0;
  for (std::size_t hit; (hit = text.find(quoted_key, search)) != std::string_view::npos;) {
    const std::size_t value = json_value_start(text, hit + quoted_key.size());
    if (value == std::string_view::npos) {
      search = hit + 1;
      continue;
    }
    out.append(text.substr(pos, value - pos));
    out.append(kRedactedMarker);
    pos = closing_quote(text, value);
    search = pos;
    if (pos >= text.size()) return out;
  }
  out.append(text.substr(pos));
  return out;
}

std::string run_pass(int pass, std::string_view text) {
  switch (pass) {
    case kBearerPass: return redact_unquoted(text, kBearerMarker, EndSet::A, false);
    case kAuthorizationPass: return redact_unquoted(text, kAuthorizationMarker, EndSet::A, false);
    case kTokenPrefixPass: return redact_unquoted(text, kServiceTokenPrefix, EndSet::A, false);
    default: break;
  }
  const auto key = static_cast<std::size_t>((pass - 3) / 2);
  if ((pass - 3) % 2 == 0) {
    std::string assignment(kSensitiveKeys[key]);
    assignment.push_back('=');
    return redact_unquoted(text, assignment, EndSet::B, true);
  }
  return redact_json_member(text, kSensitiveKeys[key]);
}

// --- Finding which passes can match, in one scan -------------------------------------------
//
// Redaction only removes text and inserts the marker, and no pattern contains '<' or '>', so a
// pass can only match what was already in the line. One scan over the line therefore tells which
// of the passes to run; a line without any trigger (nearly every line) costs one scan and a copy.
// Every pattern holds one of four anchor bytes at a fixed place: '=' ends an assignment form, ':'
// follows a JSON key and "Authorization", '_' ends the token prefix and 'B' opens "Bearer ".

using PassMask = std::uint32_t;

bool ends_with_at(std::string_view text, std::size_t end, std::string_view what) {
  return end >= what.size() && text.substr(end - what.size(), what.size()) == what;
}

PassMask passes_at_anchor(std::string_view text, std::size_t i) {
  PassMask mask = 0;
  switch (text[i]) {
    case '=':
      for (std::size_t k = 0; k < kSensitiveKeys.size(); ++k) {
        if (ends_with_at(text, i, kSensitiveKeys[k])) mask |= PassMask{1} << assignment_pass(k);
      }
      break;
    case ':': {
      if (ends_with_at(text, i, kAuthorizationMarker.substr(0, kAuthorizationMarker.size() - 2)) &&
          i + 1 < text.size() && text[i + 1] == ' ') {
        mask |= PassMask{1} << kAuthorizationPass;
      }
      std::size_t j = i;
      while (j > 0 && is_json_space(text[j - 1])) --j;
      if (j == 0 || text[j - 1] != '"') break;
      const std::size_t key_end = j - 1;
      for (std::size_t k = 0; k < kSensitiveKeys.size(); ++k) {
        const std::string_view key = kSensitiveKeys[k];
        if (ends_with_at(text, key_end, key) && key_end > key.size() &&
            text[key_end - key.size() - 1] == '"') {
          mask |= PassMask{1} << json_pass(k);
        }
      }
      break;
    }
    case '_':
      if (ends_with_at(text, i + 1, kServiceTokenPrefix)) mask |= PassMask{1} << kTokenPrefixPass;
      break;
    case 'B':
      if (text.substr(i, kBearerMarker.size()) == kBearerMarker) mask |= PassMask{1} << kBearerPass;
      break;
    default: break;
  }
  return mask;
}

constexpr std::uint64_t broadcast(char c) {
  return 0x0101010101010101ULL * static_cast<unsigned char>(c);
}

// Nonzero when some byte of `word` is zero.
constexpr std::uint64_t has_zero_byte(std::uint64_t word) {
  return (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
}

PassMask passes_present(std::string_view text) {
  PassMask mask = 0;
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Eight bytes at a time: most words hold no anchor at all and are skipped whole.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t anchors = has_zero_byte(word ^ broadcast('=')) |
                                  has_zero_byte(word ^ broadcast(':')) |
                                  has_zero_byte(word ^ broadcast('_')) |
                                  has_zero_byte(word ^ broadcast('B'));
    if (anchors == 0) continue;
    for (std::size_t j = i; j < i + 8; ++j) mask |= passes_at_anchor(text, j);
  }
  for (; i < n; ++i) mask |= passes_at_anchor(text, i);
  return mask;
}

std::string redact_valid(std::string text) {
  const PassMask present = passes_present(text);
  for (int pass = 0; present != 0 && pass < kPassCount; ++pass) {
    if (present & (PassMask{1} << pass)) text = run_pass(pass, text);
  }
  return text;
}

}  // namespace

std::string redact_after(std::string_view text, std::string_view marker) {
  return redact_unquoted(text, marker, EndSet::A, false);
}

std::string redact_line(std::string_view line) {
  if (!utf8::is_valid(line)) return redact_valid(utf8::to_valid_lossy(line));
  return redact_valid(std::string(line));
}

}  // namespace platform::logs

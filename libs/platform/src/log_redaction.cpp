#include "platform/log_redaction.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "log_redaction_passes.hpp"
#include "platform/ascii.hpp"
#include "platform/utf8.hpp"

namespace platform::logs {
namespace {

// The first two carry the user's macro and keymap contents, the others credentials. Keys match
// in any ASCII letter case (Token=, PASSWORD=), since writers spell them in their own style.
constexpr std::array<std::string_view, 13> kSensitiveKeys = {
    "macro_content", "keymap_content", "sendrel_token", "token",
    "access_token",  "refresh_token",  "session_token", "ws_token",
    "accessToken",   "refreshToken",   "sessionToken",  "csrfToken",
    "password",
};

// Header names match in any letter case too (HTTP/2 writes them in lower case). A cookie header
// is all credentials, so its whole value to the end of the line goes.
constexpr std::string_view kCookieMarker = "Cookie:";

// Pass numbering: the four prefix markers, then per key its assignment and its JSON form.
constexpr int kBearerPass = 0;
constexpr int kAuthorizationPass = 1;
constexpr int kCookiePass = 2;
constexpr int kTokenPrefixPass = 3;
constexpr int kFirstKeyPass = 4;
constexpr int assignment_pass(std::size_t key) { return kFirstKeyPass + 2 * static_cast<int>(key); }
constexpr int json_pass(std::size_t key) { return kFirstKeyPass + 1 + 2 * static_cast<int>(key); }
constexpr int kPassCount = kFirstKeyPass + 2 * static_cast<int>(kSensitiveKeys.size());
static_assert(kPassCount <= 32, "one bit of a PassMask per pass");

static_assert(kServiceTokenPrefix.size() == 5 && kServiceTokenPrefix[3] >= '0' &&
                  kServiceTokenPrefix[3] <= '9' && kServiceTokenPrefix[4] == '_',
              "the service's token prefix is three lower-case letters, a digit and '_'");

enum class EndSet { A, B };

bool ends_value(char32_t c, EndSet set) {
  if (utf8::is_white_space(c) || c == U'"' || c == U'\'' || c == U',') return true;
  return set == EndSet::B && c == U'}';
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

enum class Letters { Exact, AnyCase };

// The next occurrence of `pattern` at or after `from`, or npos.
std::size_t find_pattern(std::string_view text, std::string_view pattern, std::size_t from, Letters letters) {
  if (letters == Letters::Exact) return text.find(pattern, from);
  if (pattern.empty() || text.size() < pattern.size()) return std::string_view::npos;
  const char first[] = {ascii::to_upper(pattern[0]), ascii::to_lower(pattern[0]), '\0'};
  for (std::size_t i = from; (i = text.find_first_of(first, i)) != std::string_view::npos; ++i) {
    if (text.size() - i < pattern.size()) return std::string_view::npos;
    if (ascii::equal_ignoring_case(text.substr(i, pattern.size()), pattern)) return i;
  }
  return std::string_view::npos;
}

// Where the line that holds `from` ends: its CR or LF, or the end of the text.
std::size_t line_end(std::string_view text, std::size_t from) {
  const std::size_t end = text.find_first_of("\r\n", from);
  return end == std::string_view::npos ? text.size() : end;
}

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

// The end of an escaped member's value: the next quote escaped once (\"), or a bare quote, which
// ends the text field around it. A quote escaped three times (\\\") is a quote inside the value.
std::size_t escaped_value_end(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size()) {
    if (text[i] == '"') return i;
    if (text[i] != '\\') {
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == '\\') ++run;
    if (run == 1 && i + 1 < text.size() && text[i + 1] == '"') return i;
    i += run % 2 == 1 ? run + 1 : run;
  }
  return text.size();
}

// A prefix marker or an assignment form: each value is dropped and the marker appended. After an
// assignment a value that opens with a double quote runs to its closing quote, so a quoted
// secret (as in token="abc") is dropped whole instead of leaving it after an empty value. The
// same holds for a quote escaped once (token=\"abc\"), which is how such a text reads inside a
// quoted text field.
std::string redact_unquoted(std::string_view text, std::string_view pattern, EndSet set,
                            bool quoted_values, Letters letters = Letters::Exact) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = find_pattern(text, pattern, pos, letters)) != std::string_view::npos;) {
    const std::size_t value = hit + pattern.size();
    out.append(text.substr(pos, value - pos));
    if (quoted_values && value < text.size() && text[value] == '"') {
      out.push_back('"');
      out.append(kRedactedMarker);
      pos = closing_quote(text, value + 1);
    } else if (quoted_values && text.substr(value, 2) == "\\\"") {
      out.append("\\\"");
      out.append(kRedactedMarker);
      pos = escaped_value_end(text, value + 2);
    } else {
      out.append(kRedactedMarker);
      pos = value_end(text, value, set);
    }
    if (pos >= text.size()) return out;
  }
  out.append(text.substr(pos));
  return out;
}

// An authorization header: its scheme word, and when a space follows it, the credentials after
// it to the end of the line (a Basic token, or the Digest parameters with their quotes and
// commas).
std::string redact_authorization(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit;
       (hit = find_pattern(text, kAuthorizationMarker, pos, Letters::AnyCase)) != std::string_view::npos;) {
    const std::size_t value = hit + kAuthorizationMarker.size();
    out.append(text.substr(pos, value - pos));
    out.append(kRedactedMarker);
    pos = value_end(text, value, EndSet::A);
    if (pos < text.size() && text[pos] == ' ') {
      out.push_back(' ');
      out.append(kRedactedMarker);
      pos = line_end(text, pos + 1);
    }
    if (pos >= text.size()) return out;
  }
  out.append(text.substr(pos));
  return out;
}

// Cookie and Set-Cookie headers: the value after the blanks that follow the colon, to the end of
// the line.
std::string redact_cookies(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = find_pattern(text, kCookieMarker, pos, Letters::AnyCase)) != std::string_view::npos;) {
    std::size_t value = hit + kCookieMarker.size();
    while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) ++value;
    out.append(text.substr(pos, value - pos));
    out.append(kRedactedMarker);
    pos = line_end(text, value);
    if (pos >= text.size()) return out;
  }
  out.append(text.substr(pos));
  return out;
}

// A JSON member is written either plainly ("key":"value") or, when a JSON document was logged
// as a quoted text field, with every quote escaped (\"key\":\"value\"); both are redacted.
enum class JsonQuoting { Plain, Escaped };

std::string_view quote_of(JsonQuoting quoting) { return quoting == JsonQuoting::Plain ? "\"" : "\\\""; }

// Where the value starts when the key's closing quote ends at `after_key` and a colon and an
// opening quote follow (JSON white space allowed around the colon), or npos.
std::size_t json_value_start(std::string_view text, std::size_t after_key, JsonQuoting quoting) {
  const std::string_view quote = quote_of(quoting);
  std::size_t i = after_key;
  while (i < text.size() && is_json_space(text[i])) ++i;
  if (i >= text.size() || text[i] != ':') return std::string_view::npos;
  ++i;
  while (i < text.size() && is_json_space(text[i])) ++i;
  if (text.substr(i, quote.size()) != quote) return std::string_view::npos;
  return i + quote.size();
}

std::string redact_json_member(std::string_view text, std::string_view key, JsonQuoting quoting) {
  const std::string_view quote = quote_of(quoting);
  std::string quoted_key;
  quoted_key.reserve(key.size() + 2 * quote.size());
  quoted_key.append(quote);
  quoted_key.append(key);
  quoted_key.append(quote);

  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  std::size_t search = 0;
  for (std::size_t hit; (hit = find_pattern(text, quoted_key, search, Letters::AnyCase)) != std::string_view::npos;) {
    const std::size_t value = json_value_start(text, hit + quoted_key.size(), quoting);
    if (value == std::string_view::npos) {
      search = hit + 1;
      continue;
    }
    out.append(text.substr(pos, value - pos));
    out.append(kRedactedMarker);
    pos = quoting == JsonQuoting::Plain ? closing_quote(text, value) : escaped_value_end(text, value);
    search = pos;
    if (pos >= text.size()) return out;
  }
  if (pos == 0) return std::string(text);
  out.append(text.substr(pos));
  return out;
}

std::string run_pass(int pass, std::string_view text) {
  switch (pass) {
    case kBearerPass: return redact_unquoted(text, kBearerMarker, EndSet::A, false);
    case kAuthorizationPass: return redact_authorization(text);
    case kCookiePass: return redact_cookies(text);
    case kTokenPrefixPass: return redact_unquoted(text, kServiceTokenPrefix, EndSet::A, false);
    default: break;
  }
  const auto key = static_cast<std::size_t>((pass - kFirstKeyPass) / 2);
  if ((pass - kFirstKeyPass) % 2 == 0) {
    std::string assignment(kSensitiveKeys[key]);
    assignment.push_back('=');
    return redact_unquoted(text, assignment, EndSet::B, true, Letters::AnyCase);
  }
  return redact_json_member(redact_json_member(text, kSensitiveKeys[key], JsonQuoting::Plain),
                            kSensitiveKeys[key], JsonQuoting::Escaped);
}

// --- Finding which passes can match, in one scan -------------------------------------------
//
// Redaction only removes text and inserts the marker, and no pattern contains '<' or '>', so a
// pass can only match what was already in the line. One scan over the line therefore tells which
// of the passes to run; a line without any trigger (nearly every line) costs one scan and a copy.
// Every pattern holds one of four anchor bytes at a fixed place: '=' ends an assignment form, ':'
// follows a JSON key, "Authorization" and "Cookie", '_' ends the token prefix and 'B' opens
// "Bearer ".

using PassMask = std::uint32_t;

inline bool ends_with_at(std::string_view text, std::size_t end, std::string_view what) {
  return end >= what.size() && std::memcmp(text.data() + end - what.size(), what.data(), what.size()) == 0;
}

inline bool ends_with_at_any_case(std::string_view text, std::size_t end, std::string_view what) {
  return end >= what.size() && ascii::equal_ignoring_case(text.substr(end - what.size(), what.size()), what);
}

// The keys that end right before `end`. Every key ends in "content", "oken" or "password", so
// one look at the last letter and that ending rules out nearly every other word.
template <bool Json>
PassMask keys_ending_at(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  const char last = ascii::to_lower(text[end - 1]);
  std::string_view group;
  if (last == 't') {
    group = "content";
  } else if (last == 'n') {
    group = "oken";
  } else if (last == 'd') {
    group = "password";
  } else {
    return 0;
  }
  if (!ends_with_at_any_case(text, end, group)) return 0;
  PassMask mask = 0;
  for (std::size_t k = 0; k < kSensitiveKeys.size(); ++k) {
    if (ascii::to_lower(kSensitiveKeys[k].back()) == last && ends_with_at_any_case(text, end, kSensitiveKeys[k])) {
      mask |= PassMask{1} << (Json ? json_pass(k) : assignment_pass(k));
    }
  }
  return mask;
}

// Called for every anchor byte of a line, so each case first rejects on one neighbouring byte.
[[gnu::always_inline]] inline PassMask passes_at_anchor(std::string_view text, std::size_t i) {
  switch (text[i]) {
    case '=': return keys_ending_at<false>(text, i);
    case ':': {
      PassMask mask = 0;
      const char before = i > 0 ? ascii::to_lower(text[i - 1]) : '\0';
      if (before == 'n' && i + 1 < text.size() && text[i + 1] == ' ' &&
          ends_with_at_any_case(text, i, kAuthorizationMarker.substr(0, kAuthorizationMarker.size() - 2))) {
        mask |= PassMask{1} << kAuthorizationPass;
      }
      if (before == 'e' && ends_with_at_any_case(text, i, kCookieMarker.substr(0, kCookieMarker.size() - 1))) {
        mask |= PassMask{1} << kCookiePass;
      }
      std::size_t j = i;
      while (j > 0 && is_json_space(text[j - 1])) --j;
      if (j == 0 || text[j - 1] != '"') return mask;
      // The key must also open with a quote; a pass that finds no such member costs only a scan.
      mask |= keys_ending_at<true>(text, j - 1);
      if (j >= 2 && text[j - 2] == '\\') mask |= keys_ending_at<true>(text, j - 2);
      return mask;
    }
    case '_':
      return i >= 4 && text[i - 1] == kServiceTokenPrefix[3] &&
                     ends_with_at(text, i + 1, kServiceTokenPrefix)
                 ? PassMask{1} << kTokenPrefixPass
                 : 0;
    case 'B':
      return text.substr(i, kBearerMarker.size()) == kBearerMarker ? PassMask{1} << kBearerPass : 0;
    default: return 0;
  }
}

struct Scan {
  PassMask passes = 0;
  bool ascii = true;
};

#if !defined(__SSE2__)
constexpr std::uint64_t broadcast(char c) {
  return 0x0101010101010101ULL * static_cast<unsigned char>(c);
}

// Nonzero when some byte of `word` is zero.
constexpr std::uint64_t has_zero_byte(std::uint64_t word) {
  return (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
}
#endif

// Which passes can match, and whether the line is plain ASCII (then it needs no UTF-8 check).
Scan scan_line(std::string_view text) {
  Scan scan;
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: most blocks hold no anchor at all and are skipped whole.
  const __m128i eq = _mm_set1_epi8('=');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i underscore = _mm_set1_epi8('_');
  const __m128i capital_b = _mm_set1_epi8('B');
  int high = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    high |= _mm_movemask_epi8(block);
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, eq), _mm_cmpeq_epi8(block, colon)),
        _mm_or_si128(_mm_cmpeq_epi8(block, underscore), _mm_cmpeq_epi8(block, capital_b)));
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits)); bits != 0; bits &= bits - 1) {
      scan.passes |= passes_at_anchor(text, i + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  }
  scan.ascii = high == 0;
#else
  // Eight bytes at a time where there is no vector unit to lean on.
  std::uint64_t high = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word & 0x8080808080808080ULL;
    const std::uint64_t anchors = has_zero_byte(word ^ broadcast('=')) |
                                  has_zero_byte(word ^ broadcast(':')) |
                                  has_zero_byte(word ^ broadcast('_')) |
                                  has_zero_byte(word ^ broadcast('B'));
    if (anchors == 0) continue;
    for (std::size_t j = i; j < i + 8; ++j) scan.passes |= passes_at_anchor(text, j);
  }
  scan.ascii = high == 0;
#endif
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) scan.ascii = false;
    scan.passes |= passes_at_anchor(text, i);
  }
  return scan;
}

std::string run_passes(std::string text, PassMask passes) {
  for (int pass = 0; passes != 0 && pass < kPassCount; ++pass) {
    if (passes & (PassMask{1} << pass)) text = run_pass(pass, text);
  }
  return text;
}

}  // namespace

namespace detail {

std::string redact_every_pass(std::string_view text) {
  std::string out(text);
  for (int pass = 0; pass < kPassCount; ++pass) out = run_pass(pass, out);
  return out;
}

}  // namespace detail

std::string redact_after(std::string_view text, std::string_view marker) {
  return redact_unquoted(text, marker, EndSet::A, false);
}

std::string redact_line(std::string_view line) {
  const Scan scan = scan_line(line);
  if (!scan.ascii && !utf8::is_valid(line)) {
    std::string decoded = utf8::to_valid_lossy(line);
    const PassMask passes = scan_line(decoded).passes;
    return run_passes(std::move(decoded), passes);
  }
  return run_passes(std::string(line), scan.passes);
}

}  // namespace platform::logs

/*
 * Replaces the user name inside file paths found in free text with a marker and leaves the rest of
 * the text as it was. The rules come from fixed parent folders plus the current home folder, and
 * are built once for the process. For each text, `next_candidate` jumps to a byte where a path
 * could start, `match_rule` tries the rules there in order, and `user_name_length` decides how far
 * the name runs. `redact_paths` then stitches the pieces between the names together. Positions are
 * byte offsets, and characters are decoded from UTF-8 only where their class matters.
 */
#include "platform/path_redaction.hpp"

#include <unicode/uchar.h>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ascii.hpp"
#include "platform/paths.hpp"
#include "platform/utf8.hpp"

namespace platform::path_redaction {
namespace {

// Beyond this many bytes a name with inner white space is no longer taken whole.
constexpr std::size_t kSpacedNameLimit = 64;

bool is_drive_designator(std::string_view segment) {
  return segment.size() == 2 && ascii::is_alpha(segment[0]) && segment[1] == ':';
}

constexpr bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// ASCII is answered without asking ICU. Beyond it, letters and numbers of every category count, so
// both "é" and "²" may stand next to a space inside a name.
bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) return ascii::is_alpha(static_cast<char>(c)) || ascii::is_digit(static_cast<char>(c));
  const auto cp = static_cast<UChar32>(c);
  if (u_isUAlphabetic(cp)) return true;
  const auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// "%5C" or "%2F" in either case at `at`.
bool is_percent_separator(std::string_view t, std::size_t at) {
  if (at + 3 > t.size() || t[at] != '%') return false;
  const char hi = t[at + 1];
  const char lo = ascii::to_upper(t[at + 2]);
  return (hi == '5' && lo == 'C') || (hi == '2' && lo == 'F');
}

// Bytes of the separator run at `at`, 0 when none starts there: a single slash, or backslashes
// and percent-encoded separators (a slash after those ends the run).
std::size_t separator_run(std::string_view t, std::size_t at) {
  if (at >= t.size()) return 0;
  // A slash counts alone, so in "/home//ann" the name would start at the second slash, come out
  // empty and give no match. Backslashes and encoded forms add up instead: `\%5C\` is one run of 5
  // bytes.
  if (t[at] == '/') return 1;
  std::size_t i = at;
  while (i < t.size()) {
    if (t[i] == '\\') {
      ++i;
    } else if (is_percent_separator(t, i)) {
      i += 3;
    } else {
      break;
    }
  }
  return i - at;
}

// Without this check a known user "ann" would match inside "/home/anna" and leave the last "a"
// behind. A comma or full stop is not accepted here; such text falls through to
// `general_name_length`, which strips it.
bool may_follow_home_user(std::string_view t, std::size_t at) {
  if (at >= t.size()) return true;
  if (is_percent_separator(t, at)) return true;
  const char32_t c = utf8::decode(t, at).code_point;
  if (is_control(c) || utf8::is_white_space(c)) return true;
  switch (c) {
    case U' ': case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?':
    case U'\\': case U'|':
      return true;
    default: return false;
  }
}

// Separators and plain white space are missing here because `general_name_length` handles them
// itself. Tab and line feed are controls, so they do end a name.
bool ends_name(char32_t c) {
  switch (c) {
    case U'"': case U'*': case U':': case U'<': case U'>': case U'?': case U'|': return true;
    default: return is_control(c);
  }
}

bool is_trailing_punctuation(char c) {
  switch (c) {
    case '!': case '\'': case ')': case ',': case '.': case ';': case ']': case '}': return true;
    default: return false;
  }
}

// The length of the user name at `start` when no known name matched.
std::size_t general_name_length(std::string_view t, std::size_t start) {
  // A name with spaces is taken whole only if a separator confirms it: "/home/Ann Lee/x" gives 7
  // bytes, but "/home/ann is gone" gives 3. `clean` stays true while the only white space is plain
  // spaces between words that start and end with a letter or digit.
  std::optional<char32_t> prev;
  bool clean = true;
  std::optional<std::size_t> first_space;
  std::size_t end = std::string_view::npos;
  for (std::size_t i = start; i < t.size();) {
    const std::size_t o = i - start;
    if (separator_run(t, i) > 0) {
      // The limit concerns only names with white space. Without any, `first_space` is empty and
      // the name runs to the separator however long it is.
      const bool spaced_ok = clean && !(prev && utf8::is_white_space(*prev)) &&
                             o <= kSpacedNameLimit;
      end = spaced_ok ? o : first_space.value_or(o);
      break;
    }
    const utf8::Decoded d = utf8::decode(t, i);
    const char32_t c = d.code_point;
    if (ends_name(c)) {
      end = first_space.value_or(o);
      break;
    }
    if (c == U' ') {
      if (!prev || !(is_letter_or_digit(*prev) || *prev == U' ')) clean = false;
      if (!first_space) first_space = o;
    } else if (utf8::is_white_space(c)) {
      clean = false;
      if (!first_space) first_space = o;
    } else if (prev == U' ' && !is_letter_or_digit(c)) {
      clean = false;
    }
    // Past the limit a separator could no longer confirm the spaces, so scanning on would not
    // change the result.
    if (first_space && o > kSpacedNameLimit) {
      end = *first_space;
      break;
    }
    prev = c;
    i += d.length;
  }
  if (end == std::string_view::npos) end = first_space.value_or(t.size() - start);
  while (end > 0 && is_trailing_punctuation(t[start + end - 1])) --end;
  // Can be 0, when nothing but punctuation was there: ".." in "/home/../x" is stripped away
  // entirely, and `match_rule` then reports no match.
  return end;
}

std::size_t user_name_length(std::string_view t, std::size_t start, const PathRedactionRules& rules,
                             bool ignore_case) {
  // The known name goes first because it can be taken whole where the general scan would cut it:
  // "Ann Lee" at the end of a text is 7 bytes here but 3 there. The second candidate covers
  // "Ann%20Lee".
  if (rules.home_user && !rules.home_user->empty()) {
    std::string encoded;
    for (char c : *rules.home_user) {
      if (c == ' ') {
        encoded += "%20";
      } else {
        encoded.push_back(c);
      }
    }
    for (const std::string& candidate : {*rules.home_user, encoded}) {
      const std::string_view here = t.substr(start, candidate.size());
      const bool same = ignore_case ? ascii::equal_ignoring_case(here, candidate) : here == candidate;
      if (same && may_follow_home_user(t, start + candidate.size())) return candidate.size();
    }
  }
  return general_name_length(t, start);
}

struct NameSpan {
  std::size_t start;
  std::size_t length;
};

std::optional<NameSpan> match_rule(std::string_view t, std::size_t p, const PathRule& rule,
                                   const PathRedactionRules& rules) {
  std::size_t q = p;
  // A drive prefix makes the whole match ignore ASCII case, so "c:\USERS\ann" is found. Rules
  // without a drive compare exactly.
  const bool ignore_case = rule.drive.kind != DrivePrefix::Kind::None;
  if (ignore_case) {
    if (!ascii::is_alpha(t[p])) return std::nullopt;
    if (rule.drive.kind == DrivePrefix::Kind::Letter && ascii::to_upper(t[p]) != rule.drive.letter) {
      return std::nullopt;
    }
    // A letter or digit just before means the supposed drive letter is the tail of a longer word,
    // as in "abc:/Users/ann".
    if (p > 0 && (ascii::is_alpha(t[p - 1]) || ascii::is_digit(t[p - 1]))) return std::nullopt;
    if (p + 1 >= t.size() || t[p + 1] != ':') return std::nullopt;
    q = p + 2;
  }
  for (const std::string& component : rule.components) {
    const std::size_t run = separator_run(t, q);
    if (run == 0) return std::nullopt;
    q += run;
    const std::string_view here = t.substr(q, component.size());
    if (!(ignore_case ? ascii::equal_ignoring_case(here, component) : here == component)) {
      return std::nullopt;
    }
    q += component.size();
  }
  const std::size_t run = separator_run(t, q);
  if (run == 0) return std::nullopt;
  // For "C:\Users\ann" with `p` at 0, `q` goes from 2 to 3, 8 and 9, and the span returned is
  // start 9, length 3.
  q += run;
  const std::size_t length = user_name_length(t, q, rules, ignore_case);
  if (length == 0) return std::nullopt;
  return NameSpan{q, length};
}

// Must name the same four bytes as the SSE2 comparison below, or the result would depend on where
// the sixteen-byte blocks end.
constexpr bool is_candidate_byte(char c) { return c == '/' || c == '\\' || c == '%' || c == ':'; }

// The first position at or after `from` where a match can start: a separator, or a drive letter
// (found by its colon). Texts are mostly without either, so they are skipped sixteen bytes at a
// time where the processor allows.
std::size_t next_candidate(std::string_view t, std::size_t from) {
  std::size_t i = from;
  // A colon stands for the letter before it. One at `from` itself is refused, so the result is
  // never before `from` and the caller's loop always moves forward.
  const auto candidate_at = [&](std::size_t q) -> std::size_t {
    if (t[q] != ':') return q;
    return q > from && ascii::is_alpha(t[q - 1]) ? q - 1 : std::string_view::npos;
  };
#if defined(__SSE2__)
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i percent = _mm_set1_epi8('%');
  const __m128i colon = _mm_set1_epi8(':');
  for (; i + 16 <= t.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + i));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, slash), _mm_cmpeq_epi8(block, backslash)),
                     _mm_or_si128(_mm_cmpeq_epi8(block, percent), _mm_cmpeq_epi8(block, colon)));
    // Bit n of the mask is byte n of the block, taken lowest first: a mask of 1010 in binary gives
    // byte 1, then byte 3. A colon without a drive letter is passed over.
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits)); bits != 0; bits &= bits - 1) {
      const std::size_t at = candidate_at(i + static_cast<std::size_t>(std::countr_zero(bits)));
      if (at != std::string_view::npos) return at;
    }
  }
#endif
  for (; i < t.size(); ++i) {
    if (!is_candidate_byte(t[i])) continue;
    const std::size_t at = candidate_at(i);
    if (at != std::string_view::npos) return at;
  }
  return std::string_view::npos;
}

std::vector<PathRule> fixed_rules() {
  return {
      {{"Users"}, DrivePrefix::none()},
      {{"home"}, DrivePrefix::none()},
      {{"media"}, DrivePrefix::none()},
      {{"Users"}, DrivePrefix::any_letter()},
  };
}

}  // namespace

PathRedactionRules build_rules(const std::optional<std::string>& home) {
  PathRedactionRules table{fixed_rules(), std::nullopt};
  if (!home) return table;

  const std::string text = utf8::to_valid_lossy(*home);
  std::vector<std::string> segments;
  std::size_t from = 0;
  // Runs one step past the end to close the last segment. Empty, "." and "?" segments are dropped,
  // so `\\?\C:\people\ann` leaves "C:", "people" and "ann".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/' || text[i] == '\\') {
      std::string segment = text.substr(from, i - from);
      if (!segment.empty() && segment != "." && segment != "?") segments.push_back(std::move(segment));
      from = i + 1;
    }
  }
  if (segments.empty() || segments.back() == ".." || is_drive_designator(segments.back())) return table;

  table.home_user = segments.back();
  // "/root" gives a known name but no rule: with no components, a rule would match whatever
  // follows any separator. The drive case below stops at two segments for the same reason.
  if (segments.size() == 1) return table;

  PathRule home_rule;
  if (is_drive_designator(segments.front())) {
    if (segments.size() == 2) return table;
    home_rule.components.assign(segments.begin() + 1, segments.end() - 1);
    // Upper case is required, since `match_rule` raises the text's letter before comparing.
    home_rule.drive = DrivePrefix::given(ascii::to_upper(segments.front()[0]));
  } else {
    home_rule.components.assign(segments.begin(), segments.end() - 1);
  }
  // A home such as "/home/ann" yields a rule that is already in the fixed set.
  for (const PathRule& rule : table.rules) {
    if (rule == home_rule) return table;
  }
  table.rules.push_back(std::move(home_rule));
  return table;
}

PathRedactionRules init_rules() {
  const auto home = home_dir();
  if (!home) return build_rules(std::nullopt);
  return build_rules(home->string());
}

const PathRedactionRules& ensure_rules() {
  // Initialised on first use, once even with several threads; a later change of home folder is not
  // picked up.
  static const PathRedactionRules table = init_rules();
  return table;
}

std::string redact_paths(std::string_view text) { return redact_paths(text, ensure_rules()); }

std::string redact_paths(std::string_view text, const PathRedactionRules& rules) {
  if (text.empty()) return std::string();
  std::string out;
  std::size_t copied = 0;
  bool replaced = false;
  for (std::size_t p = 0; (p = next_candidate(text, p)) != std::string_view::npos;) {
    std::optional<NameSpan> name;
    for (const PathRule& rule : rules.rules) {
      name = match_rule(text, p, rule, rules);
      if (name) break;
    }
    if (!name) {
      ++p;
      continue;
    }
    if (!replaced) out.reserve(text.size());
    replaced = true;
    out.append(text.substr(copied, name->start - copied));
    out.append(kUserMarker);
    copied = name->start + name->length;
    // The search resumes after the name, so replaced text is not looked at again. "/home/ann/x"
    // becomes "/home/", the marker and "/x".
    p = copied;
  }
  if (!replaced) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace platform::path_redaction

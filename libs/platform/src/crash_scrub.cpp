/*
 * Strips personal data from crash events before they are passed on. CrashConsentGate drops the
 * event when reports are not allowed and otherwise hands it to its inner hook; CrashEventHook adds
 * the install id and calls scrub_crash_event. That function clears free-form fields, cuts paths in
 * frames to file names, and replaces exception texts with a digest unless they are known runtime
 * messages.
 */
#include "platform/crash_scrub.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/path_redaction.hpp"
#include "platform/preferences.hpp"
#include "platform/utf8.hpp"

namespace platform::crash {
namespace {

// b must lie between 1 and 63; 0 would shift by 64, which is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// These must equal the whole trimmed message, while the list below needs to match only its
// beginning, because such messages go on with varying numbers.
constexpr std::array<std::string_view, 4> kExactPanicTexts{
    "bad optional access",
    "bad access to std::expected without expected value",
    "attempt to divide by zero",
    "attempt to calculate the remainder with a divisor of zero",
};

constexpr std::array<std::string_view, 10> kPanicPrefixes{
    "index out of bounds",
    "attempt to add with overflow",
    "attempt to subtract with overflow",
    "attempt to multiply with overflow",
    "attempt to negate with overflow",
    "attempt to shift left with overflow",
    "attempt to shift right with overflow",
    "range end index",
    "range start index",
    "slice index starts at",
};

std::string last_component(const std::string& path) {
  // Both separators count on every platform: "/home/u/a.so" gives "a.so" and "C:\x\b.js" gives
  // "b.js".
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void scrub_trace(std::optional<Stacktrace>& trace) {
  if (trace) scrub_frames(trace->frames);
}

// SipHash-1-3 keyed with k0 = k1 = 0.
std::uint64_t siphash13(std::string_view bytes) {
  constexpr std::uint64_t k0 = 0, k1 = 0;
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    // Assembles the word lowest byte first, whatever the byte order of the machine.
    for (int b = 0; b < 8; ++b) m |= std::uint64_t(static_cast<unsigned char>(bytes[i + b])) << (8 * b);
    s.absorb(m);
  }
  // The last block holds the length in its top byte and the leftover bytes below. For 11 bytes, 8
  // were absorbed above, 3 fill bits 0 to 23, and the top byte is 11.
  std::uint64_t last = std::uint64_t(bytes.size() & 0xff) << 56;
  for (std::size_t i = whole; i < bytes.size(); ++i)
    last |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * (i - whole));
  s.absorb(last);
  s.v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

// Paths are redacted before hashing, so the digest depends on the redacted text. Equal results
// give equal digests, which lets repeated messages still be matched.
std::string redacted_digest(std::string_view text) {
  std::string bytes = path_redaction::redact_paths(text);
  bytes.push_back('\xff');
  // Eight hex digits for the low 32 bits, plus the terminating NUL.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(siphash13(bytes) & 0xffffffffu));
  return "<redacted:" + std::string(hex) + ">";
}

bool is_known_panic_message(std::string_view text) {
  // Invalid UTF-8 is treated as empty text, which matches neither list, so such a message ends up
  // digested.
  const auto trimmed = utf8::trim_white_space(utf8::is_valid(text) ? text : std::string_view{});
  if (std::ranges::find(kExactPanicTexts, trimmed) != kExactPanicTexts.end()) return true;
  return std::ranges::any_of(kPanicPrefixes,
                             [&](std::string_view prefix) { return trimmed.starts_with(prefix); });
}

void scrub_frames(std::vector<Frame>& frames) {
  for (auto& frame : frames) {
    // Function, module, symbol, line and address stay, which is what a trace needs to remain
    // readable.
    frame.vars.clear();
    frame.pre_context.clear();
    frame.post_context.clear();
    frame.context_line.reset();
    frame.abs_path.reset();
    if (frame.filename) frame.filename = last_component(*frame.filename);
    // A native frame's package is the program's own path, which can name the user.
    if (frame.package) frame.package = last_component(*frame.package);
  }
}

Event scrub_crash_event(Event event) {
  event.user.reset();
  event.request.reset();
  event.server_name.reset();
  event.culprit.reset();
  event.transaction.reset();
  event.message.reset();
  event.logentry.reset();
  event.breadcrumbs.clear();
  scrub_trace(event.stacktrace);
  const bool from_page = event.platform == "javascript";
  for (auto& exception : event.exceptions) {
    // Exceptions from a page are digested even if their text looks like a known runtime message.
    if (exception.value && (from_page || !is_known_panic_message(*exception.value)))
      exception.value = redacted_digest(*exception.value);
    scrub_trace(exception.stacktrace);
    scrub_trace(exception.raw_stacktrace);
    if (exception.mechanism) {
      exception.mechanism->description.reset();
      exception.mechanism->data.clear();
    }
  }
  for (auto& thread : event.threads) {
    scrub_trace(thread.stacktrace);
    scrub_trace(thread.raw_stacktrace);
  }
  // Tags are rebuilt from a list of allowed ones, so a newly added tag is dropped until it is
  // named here. The app class must also have one of the listed values.
  std::map<std::string, std::string> tags;
  if (auto id = event.tags.find("install_id"); id != event.tags.end()) tags.insert(*id);
  if (auto app = event.tags.find("focused_app_class");
      app != event.tags.end() &&
      std::ranges::find(kFocusedAppClasses, app->second) != kFocusedAppClasses.end())
    tags.insert(*app);
  event.tags = std::move(tags);
  // Only the "os" context survives, with its fields unchanged.
  std::erase_if(event.contexts, [](const auto& context) { return context.first != "os"; });
  event.extra.clear();
  event.modules.clear();
  return event;
}

Event CrashEventHook::operator()(Event event) const {
  // Set before scrubbing, overwriting any value already there; it survives because the scrubber
  // keeps this tag.
  event.tags["install_id"] = install_id;
  return scrub_crash_event(std::move(event));
}

std::optional<Event> CrashConsentGate::operator()(Event event) const {
  // Asked for each event, and before the inner hook runs, so a refused event is not processed
  // further.
  if (!preferences::crash_reports_allowed(paths.settings_dir, *ops).crash_reports) return std::nullopt;
  if (!inner) return event;
  return (*inner)(std::move(event));
}

}  // namespace platform::crash

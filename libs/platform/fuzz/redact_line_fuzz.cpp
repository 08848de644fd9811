// Properties of the log-line redactor on any bytes: it never fails, its result is valid UTF-8,
// it agrees with running every pass, redacting twice changes nothing, text without any trigger
// comes back unchanged, and no cookie header keeps any of its value.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../src/log_redaction_passes.hpp"
#include "platform/ascii.hpp"
#include "platform/log_redaction.hpp"
#include "platform/utf8.hpp"

namespace {

// Every pattern holds one of these; the first two match exactly, the others in any ASCII case.
constexpr std::array<std::string_view, 2> kExactTriggers = {"Bearer ", platform::logs::kServiceTokenPrefix};
constexpr std::array<std::string_view, 15> kAnyCaseTriggers = {
    "Authorization: ", "Cookie:", "macro_content", "keymap_content", "sendrel_token", "token", "access_token",
    "refresh_token", "session_token", "ws_token", "accessToken", "refreshToken", "sessionToken", "csrfToken",
    "password",
};

std::size_t find_any_case(std::string_view text, std::string_view what, std::size_t from) {
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    if (platform::ascii::equal_ignoring_case(text.substr(i, what.size()), what)) return i;
  }
  return std::string_view::npos;
}

bool has_trigger(std::string_view text) {
  for (std::string_view t : kExactTriggers) {
    if (text.find(t) != std::string_view::npos) return true;
  }
  for (std::string_view t : kAnyCaseTriggers) {
    if (find_any_case(text, t, 0) != std::string_view::npos) return true;
  }
  return false;
}

// A cookie header keeps nothing of its value: after its blanks come the marker and the line end.
bool cookies_redacted(std::string_view text) {
  constexpr std::string_view kCookie = "Cookie:";
  for (std::size_t at = 0; (at = find_any_case(text, kCookie, at)) != std::string_view::npos; ++at) {
    std::size_t value = at + kCookie.size();
    while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) ++value;
    const std::string_view rest = text.substr(value);
    if (!rest.starts_with(platform::logs::kRedactedMarker)) return false;
    const std::string_view after = rest.substr(platform::logs::kRedactedMarker.size());
    if (!after.empty() && after[0] != '\r' && after[0] != '\n') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string once = platform::logs::redact_line(input);
  if (!platform::utf8::is_valid(once)) std::abort();
  const bool valid = platform::utf8::is_valid(input);
  const std::string decoded = valid ? std::string(input) : platform::utf8::to_valid_lossy(input);
  if (platform::logs::detail::redact_every_pass(decoded) != once) std::abort();
  if (platform::logs::redact_line(once) != once) std::abort();
  if (valid && !has_trigger(input) && once != input) std::abort();
  if (!cookies_redacted(once)) std::abort();
  return 0;
}

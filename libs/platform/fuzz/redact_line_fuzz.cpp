// Properties of the log-line redactor on any bytes: it never fails, its result is valid UTF-8,
// it agrees with running every pass, redacting twice changes nothing, and text without any
// trigger comes back unchanged.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../src/log_redaction_passes.hpp"
#include "platform/log_redaction.hpp"
#include "platform/utf8.hpp"

namespace {

// Every pattern holds one of these.
constexpr std::array<std::string_view, 15> kTriggers = {
    "Bearer ",      "Authorization: ", platform::logs::kServiceTokenPrefix,
    "macro_content", "keymap_content", "sendrel_token", "token", "access_token", "refresh_token",
    "session_token", "ws_token", "accessToken", "refreshToken", "sessionToken", "csrfToken",
};

bool has_trigger(std::string_view text) {
  for (std::string_view t : kTriggers) {
    if (text.find(t) != std::string_view::npos) return true;
  }
  return false;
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
  return 0;
}

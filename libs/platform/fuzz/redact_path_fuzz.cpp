// Properties of path redaction on any bytes, under several home folders (the first byte picks
// one): it never fails, keeps valid UTF-8 valid, redacting twice changes nothing, and text
// without any separator comes back unchanged.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/path_redaction.hpp"
#include "platform/utf8.hpp"

namespace {

using platform::path_redaction::PathRedactionRules;

const std::array<PathRedactionRules, 6>& tables() {
  static const std::array<PathRedactionRules, 6> all = {
      platform::path_redaction::build_rules(std::nullopt),
      platform::path_redaction::build_rules("/home/alice"),
      platform::path_redaction::build_rules("/home/Jane Doe"),
      platform::path_redaction::build_rules("C:\\Users\\o'brien, j"),
      platform::path_redaction::build_rules("/var/lib/x y%z"),
      platform::path_redaction::build_rules("D:\\Profiles\\b"),
  };
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const PathRedactionRules& rules = tables()[data[0] % tables().size()];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string once = platform::path_redaction::redact_paths(input, rules);
  if (platform::path_redaction::redact_paths(once, rules) != once) std::abort();
  if (platform::utf8::is_valid(input) && !platform::utf8::is_valid(once)) std::abort();
  if (input.find_first_of("/\\%") == std::string_view::npos && once != input) std::abort();
  return 0;
}

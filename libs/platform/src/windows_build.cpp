/*
 * Reads a build number from UTF-16 text as an unsigned 32-bit decimal. build_number_from_value
 * copies a stored string into a fixed buffer and passes it to parse_build_number, which decodes
 * and parses it; text that does not fit or is not a number gives nullopt.
 */
#include "platform/windows_build.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::vector<char32_t> decode_utf16_lossy(std::span<const char16_t> units) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(kReplacement);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

}  // namespace

std::optional<std::uint32_t> parse_build_number(std::span<const char16_t> buffer, std::size_t byte_count) {
  // Halving drops an odd last byte, and the other two bounds keep the read inside the buffer.
  std::size_t units = std::min({byte_count / 2, kBuildNumberBufferUnits, buffer.size()});
  auto text = decode_utf16_lossy(buffer.first(units));
  while (!text.empty() && text.back() == 0) text.pop_back();

  std::size_t i = 0;
  if (i < text.size() && text[i] == U'+') ++i;
  // Empty text and a lone plus sign both end here.
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < U'0' || text[i] > U'9') return std::nullopt;
    value = value * 10 + (text[i] - U'0');
    // Checking after every digit keeps the 64-bit value from overflowing, however many digits
    // follow.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> build_number_from_value(std::u16string_view stored) {
  std::array<char16_t, kBuildNumberBufferUnits> buffer{};
  // The read always ends the text with a NUL, adding one when the stored value has none.
  std::size_t needed = stored.size() + (stored.empty() || stored.back() != u'\0' ? 1 : 0);
  // The terminator counts too: text that fills the buffer without a NUL is refused.
  if (needed > buffer.size()) return std::nullopt;
  std::copy(stored.begin(), stored.end(), buffer.begin());
  return parse_build_number(buffer, needed * 2);
}

}  // namespace platform

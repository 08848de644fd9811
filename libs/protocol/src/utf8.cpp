/*
 * Validates UTF-8 and trims white space from it. validate alternates between skip_ascii, which
 * runs over plain bytes in large steps, and a byte-by-byte check of one multi-byte sequence, until
 * the input ends or a sequence fails. trim_white_space relies on the platform decoder and expects
 * text that has already been validated.
 */
#include "protocol/utf8.hpp"

#include "platform/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace protocol::utf8 {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Width of a sequence by its first byte; 0 for bytes that never start one.
std::size_t sequence_width(unsigned char first) {
  if (first < 0x80) return 1;
  // Covers continuation bytes as well as 0xC0 and 0xC1, which could only start overlong forms.
  if (first < 0xC2) return 0;
  if (first < 0xE0) return 2;
  if (first < 0xF0) return 3;
  if (first < 0xF5) return 4;
  return 0;
}

// Four lead bytes narrow the range of the second byte: 0xE0 and 0xF0 to exclude overlong forms,
// 0xED to exclude surrogates, and 0xF4 to stay within U+10FFFF.
bool second_byte_fits(unsigned char first, unsigned char second) {
  switch (first) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return is_continuation(second);
  }
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Sixteen bytes as one vector register (SSE2 on x86-64, NEON on ARM).
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// Skips whole blocks of ASCII, 128 bytes at a time: message bodies are mostly ASCII, and this
// check is what the frame reader adds on top of copying the body.
std::size_t skip_ascii(const unsigned char* data, std::size_t size, std::size_t i) {
  while (i + 128 <= size) {
    Bytes16 v[8];
    std::memcpy(v, data + i, sizeof v);
    // A high bit in any of the 128 bytes survives the OR, so one test covers the block. On a hit i
    // stays put, and the finer loops below find the exact byte.
    const Bytes16 any = ((v[0] | v[1]) | (v[2] | v[3])) | ((v[4] | v[5]) | (v[6] | v[7]));
    std::uint64_t halves[2];
    std::memcpy(halves, &any, sizeof halves);
    if (((halves[0] | halves[1]) & kHighBits) != 0) break;
    i += 128;
  }
  while (i + 8 <= size) {
    std::uint64_t w;
    std::memcpy(&w, data + i, sizeof w);
    if ((w & kHighBits) != 0) break;
    i += 8;
  }
  while (i < size && data[i] < 0x80) ++i;
  return i;
}

}  // namespace

std::string Utf8Error::message() const {
  if (error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Error> validate(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (true) {
    i = skip_ascii(data, size, i);
    if (i >= size) return std::nullopt;
    const std::size_t start = i;
    const unsigned char first = data[i];
    const std::size_t width = sequence_width(first);
    if (width == 0) return Utf8Error{start, 1};
    for (std::size_t k = 1; k < width; ++k) {
      // The input ended while every byte so far fitted, so the sequence is incomplete rather than
      // wrong.
      if (start + k >= size) return Utf8Error{start, std::nullopt};
      const unsigned char next = data[start + k];
      const bool fits = k == 1 ? second_byte_fits(first, next) : is_continuation(next);
      // k is the number of bytes that fitted before the mismatch. For "a", 0xC3, "(" the result is
      // start 1 and length 1; for 0xE2 0x82 "(" it is start 0 and length 2.
      if (!fits) return Utf8Error{start, k};
    }
    i = start + width;
  }
}

std::string_view trim_white_space(std::string_view text) {
  using platform::utf8::decode;
  using platform::utf8::is_white_space;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto decoded = decode(text, begin);
    if (!decoded.valid || !is_white_space(decoded.code_point)) break;
    begin += decoded.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte of the last character. The decoded
    // length must then reach exactly to end, or trimming stops.
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    const auto decoded = decode(text, start);
    if (!decoded.valid || start + decoded.length != end || !is_white_space(decoded.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace protocol::utf8

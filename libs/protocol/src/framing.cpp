/*
 * Turns a byte stream into message texts and back. read_frame collects header bytes into a line
 * until CR LF, hands each non-empty line to parse_header_line, and at the empty line reads exactly
 * the announced number of bytes and checks them as UTF-8. write_frame sends the header block and
 * the text through write_all, then flushes. Nothing is kept between calls: after a successful read
 * the reader stands at the next frame's first byte, while an error can leave it in the middle of a
 * frame.
 */
#include "protocol/framing.hpp"

#include <cstdint>
#include <string_view>

#include "protocol/utf8.hpp"

namespace protocol::framing {
namespace {

IoError invalid_data(std::string message) {
  return {IoErrorKind::InvalidData, std::move(message)};
}

// Folds ASCII letters only, and the length must match exactly, so a name with a space before the
// colon is a different header.
bool is_length_header_name(std::string_view name) {
  constexpr std::string_view expected = "content-length";
  if (name.size() != expected.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != expected[i]) return false;
  }
  return true;
}

// Unsigned 64-bit decimal with an optional leading "+", digit by digit so that the first
// problem met decides the reason.
std::expected<std::uint64_t, std::string> parse_length(std::string_view text) {
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  // Removes one sign at most: "++5" fails on its second plus, and a lone "+" is reported as an
  // invalid digit, not as an empty string.
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::unexpected("invalid digit found in string");
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying so that the next line cannot wrap. With value 1844674407370955161,
    // digit 5 passes and gives UINT64_MAX; digit 6 lowers the bound to 1844674407370955160 and
    // fails.
    if (value > (UINT64_MAX - digit) / 10) {
      return std::unexpected("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

// What one complete header line contributes: nothing, a length, or the end of the frame.
std::expected<std::optional<std::uint64_t>, IoError> parse_header_line(std::string_view content) {
  // Runs before the name is examined, so a bad byte fails the frame even in a header that would be
  // skipped. It also gives trim_white_space the valid text it requires.
  if (const auto bad = utf8::validate(content)) return std::unexpected(invalid_data(bad->message()));
  const std::size_t colon = content.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (!is_length_header_name(content.substr(0, colon))) return std::nullopt;
  const auto parsed = parse_length(utf8::trim_white_space(content.substr(colon + 1)));
  if (!parsed) return std::unexpected(invalid_data("invalid Content-Length: " + parsed.error()));
  // Refused on the header line itself, before a body buffer of that size is allocated.
  if (*parsed > MAX_FRAME_BYTES) {
    return std::unexpected(invalid_data("Content-Length exceeds maximum frame size"));
  }
  return *parsed;
}

std::expected<void, IoError> read_body(ByteReader& reader, std::string& body) {
  std::size_t filled = 0;
  while (filled < body.size()) {
    auto got = reader.read(std::span<char>(body.data() + filled, body.size() - filled));
    if (!got) {
      // Bytes already stored stay counted in filled, so a retry continues where the last read
      // stopped.
      if (got.error().kind == IoErrorKind::Interrupted) continue;
      return std::unexpected(std::move(got.error()));
    }
    if (*got == 0) return std::unexpected(IoError{IoErrorKind::UnexpectedEof, "early eof"});
    filled += *got;
  }
  return {};
}

std::expected<void, IoError> write_all(ByteWriter& writer, std::string_view bytes) {
  while (!bytes.empty()) {
    auto wrote = writer.write(std::span<const char>(bytes.data(), bytes.size()));
    if (!wrote) {
      if (wrote.error().kind == IoErrorKind::Interrupted) continue;
      return std::unexpected(std::move(wrote.error()));
    }
    if (*wrote == 0) {
      return std::unexpected(IoError{IoErrorKind::WriteZero, "failed to write whole buffer"});
    }
    bytes.remove_prefix(*wrote);
  }
  return {};
}

}  // namespace

ReadOutcome read_frame(ByteReader& reader) {
  std::string line;
  line.reserve(64);
  std::size_t header_bytes = 0;
  std::optional<std::uint64_t> content_length;

  while (true) {
    char byte = 0;
    auto got = reader.read(std::span<char>(&byte, 1));
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) {
      // Skipped lines are cleared and set no length, so a stream that ends after them also counts
      // as a clean end.
      if (line.empty() && !content_length) return std::nullopt;
      return std::unexpected(IoError{IoErrorKind::UnexpectedEof, "EOF in headers"});
    }
    // Byte 8192 is accepted and byte 8193 fails, even if it would have completed the block.
    if (++header_bytes > MAX_HEADER_BYTES) {
      return std::unexpected(invalid_data("frame headers exceed maximum size"));
    }
    line.push_back(byte);
    // Only the pair CR LF ends a line; a lone CR or LF stays in its content.
    if (line.size() < 2 || line[line.size() - 2] != '\r' || byte != '\n') continue;

    const std::string_view content(line.data(), line.size() - 2);
    if (content.empty()) break;
    auto length = parse_header_line(content);
    if (!length) return std::unexpected(std::move(length.error()));
    // A later length replaces an earlier one, while a skipped line leaves it alone.
    if (*length) content_length = **length;
    line.clear();
  }

  if (!content_length) return std::unexpected(invalid_data("missing Content-Length"));
  std::string body;
  // Every byte is overwritten by the read below or the frame fails, so the buffer needs no
  // zero fill first.
  // The size is returned from the capture: libstdc++ 12 hands the operation the grown
  // capacity rather than the size asked for.
  const auto body_bytes = static_cast<std::size_t>(*content_length);
  body.resize_and_overwrite(body_bytes, [body_bytes](char*, std::size_t) { return body_bytes; });
  if (auto read = read_body(reader, body); !read) return std::unexpected(std::move(read.error()));
  if (const auto bad = utf8::validate(body)) return std::unexpected(invalid_data(bad->message()));
  return body;
}

std::string header_block(std::size_t body_bytes) {
  return "Content-Length: " + std::to_string(body_bytes) + "\r\n\r\n";
}

std::expected<void, IoError> write_frame(ByteWriter& writer, std::string_view text) {
  if (auto r = write_all(writer, header_block(text.size())); !r) return r;
  if (auto r = write_all(writer, text); !r) return r;
  return writer.flush();
}

}  // namespace protocol::framing

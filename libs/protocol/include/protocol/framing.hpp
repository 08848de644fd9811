#pragma once
// Content-Length framing of JSON-RPC messages on a stream connection: a header block that
// states the body's length in bytes, then exactly that body. Header bytes are read one at a
// time so that nothing of the next frame is ever consumed and no read-ahead is carried over.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/io.hpp"

namespace protocol::framing {

// Every byte read before the body counts, the final empty line included.
inline constexpr std::size_t MAX_HEADER_BYTES = 8192;
// The largest body accepted; exactly this size is allowed.
inline constexpr std::size_t MAX_FRAME_BYTES = 16 * 1024 * 1024;

// A message text, or none when the stream ended cleanly at a frame boundary.
using ReadOutcome = std::expected<std::optional<std::string>, IoError>;

ReadOutcome read_frame(ByteReader& reader);

// Writes the header block and then the body, each until every byte is accepted, and
// flushes. The first failure is returned; nothing but interrupted writes is retried.
std::expected<void, IoError> write_frame(ByteWriter& writer, std::string_view text);

// The header block written in front of a body of body_bytes bytes.
std::string header_block(std::size_t body_bytes);

}  // namespace protocol::framing

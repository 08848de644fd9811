#pragma once
// UTF-8 validation with the decoder's position-naming messages, shared by the frame reader
// and by whatever turns inbound bytes into message text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace protocol::utf8 {

struct Utf8Error {
  std::size_t valid_up_to = 0;
  // Length of the bad sequence; none when the input ends inside a sequence that could
  // still have been completed.
  std::optional<std::size_t> error_len;

  // "invalid utf-8 sequence of N bytes from index I" or
  // "incomplete utf-8 byte sequence from index I".
  std::string message() const;

  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};

// None when bytes is entirely valid UTF-8.
std::optional<Utf8Error> validate(std::string_view bytes);

// Trims White_Space code points at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace protocol::utf8

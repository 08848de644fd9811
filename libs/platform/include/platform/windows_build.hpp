#pragma once
// The build number of the running Windows, which picks the typing-speed widget's page. Other
// systems have none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// The registry value is read into a buffer of this many UTF-16 units (64 bytes).
inline constexpr std::size_t kBuildNumberBufferUnits = 32;

// The build number from what the registry read returned: the buffer and the byte count it
// reported. At most the buffer's 32 units count; invalid UTF-16 becomes U+FFFD; trailing NULs
// are removed; the rest must be an optional "+" and decimal digits that fit 32 bits.
std::optional<std::uint32_t> parse_build_number(std::span<const char16_t> buffer, std::size_t byte_count);

// The build number of a registry string value as stored, passed through the fixed-size read:
// a value that with its terminating NUL does not fit the buffer gives nothing.
std::optional<std::uint32_t> build_number_from_value(std::u16string_view stored);

// The running system's build number, read afresh; none on Linux.
std::optional<std::uint32_t> windows_build_number();

}  // namespace platform

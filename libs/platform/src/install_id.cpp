/*
 * Keeps one random identifier per settings directory: it is read from a small text file, or
 * created and stored on first use. Reading gives one of four outcomes (found, missing, malformed
 * or an I/O error), and load_or_create_install_id decides by them. A found identifier is returned
 * without locking; a missing or malformed one is read again under the file lock before anything is
 * written, so that competing processes settle on the same value. The parser accepts four spellings
 * of a UUID, told apart by length alone, and explains the first problem it meets.
 */
#include "platform/install_id.hpp"

#include <algorithm>
#include <utility>

#include "platform/atomic_write.hpp"
#include "platform/file_lock.hpp"
#include "platform/set_aside.hpp"
#include "platform/utf8.hpp"

namespace platform {
namespace {

constexpr std::string_view kFileName = "install-id";
// Must stay in lower case, since the parser lowers the input before comparing. Its 9 characters
// plus the 36 of the hyphenated form give the length 45.
constexpr std::string_view kUrnPrefix = "urn:uuid:";
constexpr std::size_t kGroupLengths[] = {8, 4, 4, 4, 12};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes of the UTF-8 character that starts with this lead byte (1 for anything else).
std::size_t sequence_length(unsigned char lead) {
  // Bytes that can't start a character, such as 0x80 to 0xC1 and those above 0xF4, fall through to
  // 1.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// The first problem of text that is not UTF-8, described as the standard decoder does.
std::optional<std::string> utf8_problem(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, i);
    if (!decoded.valid) {
      // A sequence whose valid start runs into the end of the text is cut off, not wrong.
      const bool cut_off = i + decoded.length == text.size() &&
                           sequence_length(static_cast<unsigned char>(text[i])) > 1;
      // A stray continuation byte at the very end has sequence length 1, so it is reported as
      // invalid and not as incomplete.
      if (cut_off) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      return "invalid utf-8 sequence of " + std::to_string(decoded.length) + " bytes from index " +
             std::to_string(i);
    }
    i += decoded.length;
  }
  return std::nullopt;
}

// Quotes the whole UTF-8 character at byte index `at`, clamped to the end of the text, and reports
// its position counted from 1. `at` must lie inside `whole`.
std::string invalid_character(std::string_view whole, std::size_t at) {
  std::size_t length = std::min(sequence_length(static_cast<unsigned char>(whole[at])), whole.size() - at);
  return "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `" +
         std::string(whole.substr(at, length)) + "` at " + std::to_string(at + 1);
}

using Bytes = std::array<std::uint8_t, 16>;

// `digits` lies in `whole` at `offset`; positions in messages count in `whole`.
std::expected<Bytes, std::string> parse_simple(std::string_view whole, std::size_t offset,
                                                   std::string_view digits);

std::expected<Bytes, std::string> parse_hyphenated(std::string_view whole, std::size_t offset,
                                                       std::string_view text) {
  // Characters first, so that a stray letter is named before the shape is judged.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' && hex_value(text[i]) < 0) return std::unexpected(invalid_character(whole, offset + i));
  }
  std::size_t groups = static_cast<std::size_t>(std::count(text.begin(), text.end(), '-')) + 1;
  // Besides naming the problem, this keeps `group` below 5 in the loop that follows, where it
  // indexes kGroupLengths.
  if (groups != 5) {
    return std::unexpected("invalid group count: expected 5, found " + std::to_string(groups));
  }
  std::string digits;
  std::size_t group = 0, start = 0;
  // Runs one step past the last character, because the final group is closed by the end of the
  // text and not by a hyphen.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-') {
      if (i - start != kGroupLengths[group]) {
        return std::unexpected("invalid group length in group " + std::to_string(group + 1) + ": expected " +
                               std::to_string(kGroupLengths[group]) + ", found " + std::to_string(i - start));
      }
      digits.append(text.substr(start, i - start));
      ++group;
      start = i + 1;
    }
  }
  // The digits are known to be hexadecimal by now.
  return parse_simple(digits, 0, digits);
}

// Reads exactly 32 digits without checking the size, so callers must pass at least that many. The
// group lengths 8, 4, 4, 4 and 12 add up to 32, which is how the hyphenated form meets this.
std::expected<Bytes, std::string> parse_simple(std::string_view whole, std::size_t offset,
                                               std::string_view digits) {
  Bytes bytes{};
  for (std::size_t i = 0; i < 32; ++i) {
    int v = hex_value(digits[i]);
    if (v < 0) return std::unexpected(invalid_character(whole, offset + i));
    // The even digit fills the high half and the odd one the low half: \"4f\" gives 0x40, then
    // 0x4f.
    bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] | (i % 2 == 0 ? v << 4 : v));
  }
  return bytes;
}

std::expected<Bytes, std::string> parse_bytes(std::string_view text) {
  switch (text.size()) {
    case 32: return parse_simple(text, 0, text);
    case 36: return parse_hyphenated(text, 0, text);
    case 38:
      if (text.front() != '{') return std::unexpected(invalid_character(text, 0));
      if (text.back() != '}') return std::unexpected(invalid_character(text, 37));
      // Offset 1 accounts for the brace: a bad first digit is reported at position 2 of the full
      // text.
      return parse_hyphenated(text, 1, text.substr(1, 36));
    case 45: {
      for (std::size_t i = 0; i < kUrnPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kUrnPrefix[i]) return std::unexpected(invalid_character(text, i));
      }
      return parse_hyphenated(text, kUrnPrefix.size(), text.substr(kUrnPrefix.size()));
    }
    default:
      return std::unexpected("invalid length: expected length 32 for simple format, found " +
                             std::to_string(text.size()));
  }
}

}  // namespace

// Overwrites the version and variant bits so that the result is a valid version 4 UUID: 0xFF
// becomes 0x4F in byte 6 and 0xBF in byte 8. The other 122 bits stay random.
InstallId InstallId::from_random(std::array<std::uint8_t, 16> random) {
  random[6] = static_cast<std::uint8_t>((random[6] & 0x0F) | 0x40);
  random[8] = static_cast<std::uint8_t>((random[8] & 0x3F) | 0x80);
  return InstallId(random);
}

std::string InstallId::text() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout, in lower case whatever
    // spelling was parsed.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes_[i] >> 4];
    out += kHex[bytes_[i] & 0x0F];
  }
  return out;
}

std::expected<InstallId, std::string> InstallId::parse(std::string_view text) {
  auto bytes = parse_bytes(text);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return InstallId(*bytes);
}

// Relies on one of the two causes being set: without paths_, io_ is dereferenced unchecked.
std::string InstallIdError::text() const { return paths_ ? paths_->text() : io_->text(); }

std::string InstallIdError::debug() const {
  return paths_ ? "Paths(" + paths_->debug() + ")" : "Io(" + io_->debug() + ")";
}

// The encoding is checked before trimming, so byte indexes in its messages count from the start of
// the file. Trimming lets a trailing newline pass the exact length test.
std::expected<InstallId, std::string> decode_install_id(std::string_view content) {
  if (auto problem = utf8_problem(content)) return std::unexpected(std::move(*problem));
  return InstallId::parse(utf8::trim_white_space(content));
}

InstallIdRead read_install_id(const std::filesystem::path& settings_dir, FsOps& ops) {
  auto bytes = read_file(ops, settings_dir / kFileName);
  if (!bytes) {
    // Only an absent file counts as missing. An empty one is malformed, with length 0, and other
    // read errors are passed on so that they never lead to a new identifier.
    if (bytes.error().kind() == ErrorKind::NotFound) return InstallIdMissing{};
    return std::move(bytes.error());
  }
  auto id = decode_install_id(*bytes);
  if (!id) return InstallIdMalformed{std::move(id.error())};
  return InstallIdFound{*id};
}

std::expected<InstallId, InstallIdError> load_or_create_install_id(const UserPaths& paths, FsOps& ops,
                                                                   RandomSource random) {
  if (auto made = ensure_user_dirs(paths, ops); !made) {
    return std::unexpected(InstallIdError::paths(std::move(made.error())));
  }
  auto first = read_install_id(paths.settings_dir, ops);
  // Missing and malformed both fall through to the locked part, where the file is judged afresh.
  if (auto* found = std::get_if<InstallIdFound>(&first)) return found->id;
  if (auto* error = std::get_if<IoError>(&first)) return std::unexpected(InstallIdError::io(std::move(*error)));

  const auto file = install_id_path(paths);
  // The lock object lives until the function returns, so the second read and the write both happen
  // while it exists.
  auto lock = lock_file(file, ops);
  if (!lock) return std::unexpected(InstallIdError::io(std::move(lock.error())));

  std::array<std::uint8_t, 16> bytes{};
  random(bytes);
  const InstallId fresh = InstallId::from_random(bytes);
  const std::string fresh_text = fresh.text();

  // Another process may have written the file while this one waited for the lock: the first
  // writer wins and the new identifier is dropped.
  auto second = read_install_id(paths.settings_dir, ops);
  if (auto* found = std::get_if<InstallIdFound>(&second)) return found->id;
  if (auto* error = std::get_if<IoError>(&second)) return std::unexpected(InstallIdError::io(std::move(*error)));
  if (std::holds_alternative<InstallIdMissing>(second)) {
    if (auto written = write_atomically(file, fresh_text, ops); !written) {
      return std::unexpected(InstallIdError::io(std::move(written.error())));
    }
    return fresh;
  }
  const auto& malformed = std::get<InstallIdMalformed>(second);
  // The bad file is handled together with its replacement text, and the new identifier is returned
  // only when that call succeeds.
  if (auto aside = malformed::set_aside(*lock, malformed.problem, fresh_text, ops); !aside) {
    return std::unexpected(InstallIdError::io(std::move(aside.error())));
  }
  return fresh;
}

}  // namespace platform

/*
 * Turns the base64 text of a drawn image into a PNG file on disk and later finds such a file again
 * by name. A write decodes and checks the image before it touches the disk, then cleans the stem,
 * reserves a free name, replaces the reservation with the image and, for the cache, deletes older
 * cards. The name format is built in write_share_image and card_time_text and read back in
 * is_card_name, so the three must change together. Nothing is kept between calls, and failures
 * come back as text.
 */
#include "host_share/share.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/atomic_write.hpp"
#include "platform/user_dirs.hpp"

namespace host_share {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// One text for each refusal in resolve_share_card, so the answer doesn't tell a missing file from
// one of the wrong kind.
constexpr std::string_view kNotACard = "not a share card";

// Answers 0 to 63, or -1 outside the alphabet. "=" also gives -1, so padding has to be cut off
// before any lookup.
constexpr int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Must be indexed with an unsigned byte: a plain char above 127 could be negative and reach
// outside the table.
constexpr std::array<std::int8_t, 256> kSextets = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int c = 0; c < 256; ++c) table[std::size_t(c)] = std::int8_t(sextet(static_cast<unsigned char>(c)));
  return table;
}();

// Each symbol's six bits already in their place within a quartet's 24, per position; a symbol
// outside the alphabet sets a bit above them, so one OR of four lookups both decodes and checks.
constexpr std::uint32_t kInvalidSymbol = 1u << 24;
// The shifts are 18, 12, 6 and 0. For "TWFu" the values 19, 22, 5 and 46 combine to 0x4D616E, the
// bytes of "Man".
constexpr std::array<std::array<std::uint32_t, 256>, 4> kPlaced = [] {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (std::size_t position = 0; position < 4; ++position)
    for (std::size_t c = 0; c < 256; ++c)
      tables[position][c] = kSextets[c] < 0 ? kInvalidSymbol : std::uint32_t(kSextets[c]) << (18 - 6 * position);
  return tables;
}();

// Taking an unsigned char makes bytes above 127 print as 128 to 255 and not as negative numbers.
std::string invalid_symbol(unsigned char c, std::size_t offset) {
  return "Invalid symbol " + std::to_string(int(c)) + ", offset " + std::to_string(offset) + ".";
}

// Unlike std::isalnum this does not depend on the locale, so a stem gives the same file name
// everywhere.
bool ascii_alnum(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string system_text(int code) { return std::strerror(code); }

// Empty text is not a number. is_card_name relies on this to refuse a name that ends in "-.png".
bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::expected<ShareDestination, std::string> parse_share_destination(const nlohmann::json& value) {
  // Both accepted forms go through this exact, case-sensitive match, so they report an unknown
  // name alike.
  auto by_name = [](const std::string& name) -> std::expected<ShareDestination, std::string> {
    if (name == "cache") return ShareDestination::Cache;
    if (name == "downloads") return ShareDestination::Downloads;
    return std::unexpected("unknown variant `" + name + "`, expected `cache` or `downloads`");
  };
  if (value.is_string()) return by_name(value.get<std::string>());
  if (value.is_object()) {
    // Also refuses the empty object, so begin() below points at a real member.
    if (value.size() != 1) return std::unexpected("invalid value: map, expected map with a single key");
    auto member = value.begin();
    auto destination = by_name(member.key());
    // The name is judged first: an unknown key with a value that isn't null reports the key, not
    // the value.
    if (destination && !member->is_null())
      return std::unexpected("invalid type: " + std::string(member->type_name()) + ", expected unit variant");
    return destination;
  }
  return std::unexpected("invalid type: " + std::string(value.type_name()) + ", expected string or map");
}

// Works in three steps: lengths, then whole quartets, then a tail of two or three symbols. Symbol
// faults are only gathered during decoding and looked up afterwards, so valid input needs no
// branch per symbol.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  // At most two "=" count as padding. A third stays in the body and is reported as a symbol:
  // "TQ===" fails with symbol 61 at offset 2.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view body = text.substr(0, text.size() - padding);
  const auto* in = reinterpret_cast<const unsigned char*>(body.data());
  // The first symbol outside the alphabet, which is reported before any length fault.
  const auto first_invalid = [&]() -> std::optional<std::string> {
    for (std::size_t i = 0; i < body.size(); ++i)
      if (kSextets[in[i]] < 0) return invalid_symbol(body[i], i);
    return std::nullopt;
  };
  // One symbol over a multiple of four holds only six bits, less than a byte, so "TWFuT" has an
  // invalid length. "TWE" could be completed and is a padding fault.
  if (text.size() % 4 != 0 || body.size() % 4 == 1) {
    if (auto invalid = first_invalid()) return std::unexpected(std::move(*invalid));
    // A third "=" or a missing one: the length gives it away.
    if (text.size() % 4 == 0 || (padding == 0 && body.size() % 4 == 1)) return std::unexpected(std::string("Invalid input length."));
    return std::unexpected(std::string("Invalid padding"));
  }
  // Two leftover symbols give one byte and three give two: a body of 6 makes 3 + 1 = 4 bytes.
  const std::size_t size = body.size() / 4 * 3 + (body.size() % 4 == 0 ? 0 : body.size() % 4 - 1);
  // One byte of room past the end: each quartet's three bytes go out as one four-byte store.
  std::vector<std::uint8_t> out(size + 1);
  std::uint8_t* dst = out.data();
  // Collects the invalid bit of each lookup. It is tested once after both loops, and until then
  // the output may hold bytes from bad symbols.
  std::uint32_t seen = 0;
  std::size_t i = 0;
  for (; i + 4 <= body.size(); i += 4) {
    const std::uint32_t n = kPlaced[0][in[i]] | kPlaced[1][in[i + 1]] | kPlaced[2][in[i + 2]] | kPlaced[3][in[i + 3]];
    seen |= n;
    // The shift moves the 24 bits to the top of the word, and the swap makes the first decoded
    // byte the first in memory. The fourth byte is zero and is overwritten by the next quartet or
    // lands in the spare byte.
    const std::uint32_t bytes = std::endian::native == std::endian::little ? std::byteswap(n << 8) : n << 8;
    // dst advances by three and is rarely aligned for a 32-bit store, which memcpy allows.
    std::memcpy(dst, &bytes, 4);
    dst += 3;
  }
  std::uint32_t acc = 0;
  int bits = 0;
  for (; i < body.size(); ++i) {
    // Position 3 has a shift of zero, so its table gives the plain six bits. For "TWE" the tail
    // yields 'M' after the second symbol with four bits left, then 'a' after the third with two
    // left.
    const std::uint32_t placed = kPlaced[3][in[i]];
    seen |= placed;
    acc = (acc << 6) | (placed & 0x3F);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *dst++ = std::uint8_t((acc >> bits) & 0xFF);
    }
  }
  // Comes before the test of the leftover bits, so a bad symbol in the tail is reported as such.
  // The rescan finds the earliest one.
  if (seen & kInvalidSymbol) return std::unexpected(first_invalid().value_or("Invalid symbol"));
  // Canonical: the bits left over after the last whole byte must be zero.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    // "TR==" ends up here: R is 17, binary 010001, and its last four bits are not zero. Accepting
    // it would give the byte 'M' a second spelling beside "TQ==".
    const std::size_t last = body.size() - 1;
    return std::unexpected("Invalid last symbol " + std::to_string(int(static_cast<unsigned char>(body[last]))) +
                           ", offset " + std::to_string(last) + ".");
  }
  // Drops the spare byte.
  out.resize(size);
  return out;
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes count as zero, which gives the zero leftover bits that decode_base64 insists
    // on.
    const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    // One byte in the last group ends in "==", two bytes end in "=".
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// The size is tested first, because std::equal would read past the end of a shorter span.
bool has_png_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

// Slashes and dots become "-", so the result is always a single path component: "../x" gives
// "---x".
std::string sanitize_stem(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length of the sequence. A stray continuation byte matches none of
    // the patterns and counts as one character, which becomes "-".
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // A broken sequence counts one byte as one character.
    for (std::size_t k = 1; k < length; ++k)
      if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) >> 6) != 0x2) length = 1;
    out += (length == 1 && ascii_alnum(lead)) ? char(lead) : '-';
    i += length;
  }
  return out.empty() ? "share" : out;
}

// Fixed widths keep each part at the offset where is_card_name looks for it. tm_year counts from
// 1900 and tm_mon from 0.
std::string card_time_text(const std::tm& local) {
  auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  std::string year = std::to_string(local.tm_year + 1900);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year + "-" + two(local.tm_mon + 1) + "-" + two(local.tm_mday) + "-" + two(local.tm_hour) + two(local.tm_min) +
         two(local.tm_sec);
}

std::tm system_local_time() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  // If the local time can't be worked out, the card is named by UTC.
  if (!localtime_r(&now, &local)) gmtime_r(&now, &local);
  return local;
}

fs::path cache_share_folder(const fs::path& cache_dir) { return cache_dir / "share"; }

fs::path share_card_folder(ShareDestination destination, const fs::path& cache_dir, const platform::Environment& env) {
  if (destination == ShareDestination::Cache) return cache_share_folder(cache_dir);
  // The home fallback lies inside user_download_dir; only an empty answer leads on to the cache
  // folder.
  if (auto downloads = platform::user_download_dir(env)) return *downloads;
  return cache_share_folder(cache_dir);
}

// Anchors on the whole stem and then on a digit year, so for the stem "typing" the name
// "typing-test-2026-..." fails at "test". Digits are checked only as digits, not as a real date.
bool is_card_name(std::string_view name, std::string_view stem) {
  if (name.size() <= stem.size() + 1 || name.substr(0, stem.size()) != stem || name[stem.size()] != '-') return false;
  std::string_view rest = name.substr(stem.size() + 1);
  if (!rest.ends_with(".png")) return false;
  rest.remove_suffix(4);
  // yyyy-mm-dd-hhmmss, then an optional -N
  if (rest.size() < 17) return false;
  const std::string_view time = rest.substr(0, 17);
  if (!digits(time.substr(0, 4)) || time[4] != '-' || !digits(time.substr(5, 2)) || time[7] != '-' ||
      !digits(time.substr(8, 2)) || time[10] != '-' || !digits(time.substr(11, 6)))
    return false;
  const std::string_view suffix = rest.substr(17);
  return suffix.empty() || (suffix[0] == '-' && digits(suffix.substr(1)));
}

void prune_share_cards(const fs::path& folder, std::string_view stem, std::size_t keep) {
  struct Card {
    fs::path path;
    fs::file_time_type modified;
  };
  std::vector<Card> cards;
  std::error_code ec;
  // A folder that can't be opened gives no rounds at all, and an error while listing ends the loop
  // with the cards found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_card_name(name, stem)) continue;
    // Has its own error code, because a failure in ec would end the listing. A card whose time
    // can't be read is passed over and not deleted.
    std::error_code time_ec;
    const auto modified = fs::last_write_time(it->path(), time_ec);
    if (!time_ec) cards.push_back({it->path(), modified});
  }
  if (cards.size() <= keep) return;
  // Newest first; cards with equal times are ordered by name, so the choice doesn't depend on the
  // listing order.
  std::sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.path.filename() > b.path.filename();
  });
  for (std::size_t i = keep; i < cards.size(); ++i) fs::remove(cards[i].path, ec);
}

std::expected<fs::path, std::string> write_share_image(const WriteRequest& request, const LocalClock& clock) {
  auto bytes = decode_base64(request.png_base64);
  if (!bytes) return std::unexpected("card image is not valid base64: " + bytes.error());
  if (!has_png_signature(*bytes)) return std::unexpected(std::string("card image is not a PNG"));
  const std::string stem = sanitize_stem(request.stem);
  std::error_code ec;
  fs::create_directories(request.folder, ec);
  if (ec) return std::unexpected("couldn't create " + request.folder.string() + ": " + ec.message());

  // Reserve the first free name by creating it exclusively, so writes in the same second never
  // share one; the card then replaces the empty reservation atomically.
  const std::string base = stem + "-" + card_time_text(clock());
  fs::path target;
  // The clock is read once before this loop, so all tries share one time text: first no number,
  // then "-2", "-3" and so on.
  for (unsigned n = 1;; ++n) {
    target = request.folder / (base + (n == 1 ? "" : "-" + std::to_string(n)) + ".png");
    // O_EXCL makes the check and the creation one step, which holds between threads and between
    // processes.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      break;
    }
    // Only a taken name leads to another try. Any other error, such as a missing permission, would
    // repeat for each number.
    if (errno != EEXIST || n == 100000) return std::unexpected("couldn't write " + target.string() + ": " + system_text(errno));
  }
  if (auto written = platform::write_atomically(target, std::span<const std::uint8_t>(*bytes)); !written) {
    // Removes the empty reservation, which would otherwise remain as a card without an image.
    fs::remove(target, ec);
    return std::unexpected("couldn't write " + target.string() + ": " + written.error().text());
  }
  // Runs after the write, so the new card is one of those kept. It needs the sanitised stem, the
  // one used in the file names.
  if (request.destination == ShareDestination::Cache) prune_share_cards(request.folder, stem, kShareCacheKeep);
  return target;
}

// Only the last component of the page's path is used, looked up in the cache share folder; the
// folder the page names has no effect.
std::expected<fs::path, std::string> resolve_share_card(const fs::path& cache_dir, std::string_view page_path) {
  const fs::path given(page_path);
  const fs::path name = given.filename();
  const std::string text = name.string();
  // A path ending in "/" has an empty file name, and the length test refuses a bare ".png".
  if (text.empty() || text == "." || text == ".." || text.size() <= 4 || !text.ends_with(".png"))
    return std::unexpected(std::string(kNotACard));
  const fs::path card = cache_share_folder(cache_dir) / name;
  std::error_code ec;
  // symlink_status doesn't follow links, so a link is refused even if it leads to a regular file.
  const auto status = fs::symlink_status(card, ec);
  if (ec || status.type() != fs::file_type::regular) return std::unexpected(std::string(kNotACard));
  return card;
}

}  // namespace host_share

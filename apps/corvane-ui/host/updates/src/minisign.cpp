/*
 * Reads minisign public keys and signatures and checks a file against them with libsodium. Both
 * inputs arrive as Base64 of a whole text file, whose data lines are Base64 again, so parsing
 * decodes twice. The text overload of verify parses the key, then the signature, and hands them to
 * the overload that does the cryptography. That one accepts only if both the file's signature and
 * the global signature over the trusted comment hold.
 */
#include "host_updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace host_updates::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// Nothing in a key or signature file comes near this; longer input is refused before decoding.
constexpr std::size_t kMaxFileText = 16 * 1024;

bool sodium_ready() {
  // sodium_init returns 0 the first time, 1 if already initialised and -1 on failure, so anything
  // from 0 up is success. The static makes it run once, even with several threads.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
  // Four characters hold three bytes, and the extra three cover an incomplete last group. For 56
  // characters this reserves 45 bytes, enough for the 42 of a key line; the real length is set
  // after decoding.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, so spaces and line breaks are refused. The end pointer must be
  // checked as well, because when it is requested the decoder can succeed after stopping at the
  // first character it does not know.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The file's lines without their line ends ("\n" or "\r\n"); a final line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final line end leaves no text behind and so adds no empty line: "a\nb\n" and "a\nb" both
  // give two lines. A blank line in between does count, which matters for the exact line counts
  // the parsers demand.
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::expected<std::string, std::string> decode_file(std::string_view base64_text, std::string_view what) {
  if (base64_text.size() > kMaxFileText) return std::unexpected(std::string(what) + " is too long");
  auto bytes = base64(base64_text);
  if (!bytes) return std::unexpected(std::string(what) + " is not Base64 text");
  return std::string(bytes->begin(), bytes->end());
}

// Does no bounds check: the caller must already know that at + N bytes are present. The parsers do
// so by testing the exact decoded size first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Walks from the last byte to the first, since the id is stored with its lowest byte first. The
  // bytes 01 02 03 04 05 06 07 08 print as 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    text += kHex[*it >> 4];
    text += kHex[*it & 0xF];
  }
  return text;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_key_file) {
  auto file = decode_file(base64_key_file, "the update public key");
  if (!file) return std::unexpected(file.error());
  auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return std::unexpected("the update public key is not a minisign public key file");
  auto key = base64(lines[1]);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key, which is
  // why the copies below start at 2 and 10.
  if (!key || key->size() != 42) return std::unexpected("the update public key has a malformed key line");
  if ((*key)[0] != 'E' || (*key)[1] != 'd')
    return std::unexpected("the update public key is not an Ed25519 key");
  PublicKey out;
  copy_into(out.key_id, *key, 2);
  copy_into(out.key, *key, 10);
  return out;
}

std::expected<Signature, std::string> parse_signature(std::string_view base64_signature_file) {
  auto file = decode_file(base64_signature_file, "the signature");
  if (!file) return std::unexpected(file.error());
  auto lines = lines_of(*file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected("the signature is not a minisign signature file");
  auto signature = base64(lines[1]);
  // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!signature || signature->size() != 74)
    return std::unexpected("the signature has a malformed signature line");
  auto global = base64(lines[3]);
  if (!global || global->size() != 64)
    return std::unexpected("the signature has a malformed global signature line");
  Signature out;
  const auto a = (*signature)[0];
  const auto b = (*signature)[1];
  if (a != 'E' || (b != 'd' && b != 'D')) return std::unexpected("the signature uses an unknown algorithm");
  // "Ed" signs the file's bytes directly and "ED" signs their BLAKE2b hash. verify must follow
  // this flag, as a signature of one kind does not match the other.
  out.prehashed = b == 'D';
  copy_into(out.key_id, *signature, 2);
  copy_into(out.signature, *signature, 10);
  // Kept exactly as it follows the prefix, because the global signature covers these bytes and
  // trimming them would make it fail.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy(global->begin(), global->end(), out.global_signature.begin());
  return out;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> file) {
  if (!sodium_ready()) return std::unexpected("the signature library could not start");
  // Comparing ids only gives a clearer message for a wrong key. Acceptance rests on the two
  // signature checks below.
  if (signature.key_id != key.key_id) {
    return std::unexpected("the file was signed with another key (key id " + key_id_text(signature.key_id) +
                           ", expected " + key_id_text(key.key_id) + ")");
  }
  int checked = -1;
  if (signature.prehashed) {
    // The prehashed form uses the full 64-byte hash, so the length is part of the format and
    // cannot be shortened.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), file.data(), file.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), file.data(), file.size(), key.key.data());
  }
  if (checked != 0) return std::unexpected("the file's signature does not match its content");

  // The global signature covers the 64 signature bytes followed by the comment, so a 20-byte
  // comment gives 84 bytes to check. Without this step the comment could be altered while the
  // file's own signature still matched.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return std::unexpected("the signature's trusted comment does not match its global signature");
  }
  return {};
}

std::expected<void, std::string> verify(std::string_view base64_key_file, std::string_view base64_signature_file,
                                        std::span<const std::uint8_t> file) {
  auto key = parse_public_key(base64_key_file);
  if (!key) return std::unexpected(key.error());
  auto signature = parse_signature(base64_signature_file);
  if (!signature) return std::unexpected(signature.error());
  return verify(*key, *signature, file);
}

}  // namespace host_updates::minisign

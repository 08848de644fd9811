#pragma once
// Minisign public keys and signatures, and the check of a file against them. A key is the
// Base64 text of the two-line key file; a signature the Base64 text of the four-line signature
// file. Both "ED" (the file's BLAKE2b-512 hash signed) and "Ed" (the file itself signed) are
// checked, and so is the global signature over the signature and its trusted comment.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace host_updates::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_key_file);
std::expected<Signature, std::string> parse_signature(std::string_view base64_signature_file);

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

// Checks the file's signature and the global signature with the key.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> file);

// The two parsers and the check in one step.
std::expected<void, std::string> verify(std::string_view base64_key_file,
                                        std::string_view base64_signature_file,
                                        std::span<const std::uint8_t> file);

}  // namespace host_updates::minisign

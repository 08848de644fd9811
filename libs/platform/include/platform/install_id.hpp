#pragma once
// The anonymous identifier of one installation for one user: a random version-4 UUID kept in
// "install-id" in the settings folder. Processes that start together agree on one identifier
// through the file's lock and a second read under it.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/fs_ops.hpp"
#include "platform/io_error.hpp"
#include "platform/paths.hpp"

namespace platform {

class InstallId {
 public:
  // A version-4, RFC 4122 variant identifier made of these random bytes.
  static InstallId from_random(std::array<std::uint8_t, 16> random);
  // Exactly these bytes, as kept by holders of the identifier.
  static InstallId from_bytes(std::array<std::uint8_t, 16> bytes) { return InstallId(bytes); }
  // Any UUID in one of the usual text forms (32 hex digits, hyphenated, braced, urn:uuid:),
  // either case, whatever its version; otherwise a description of the problem.
  static std::expected<InstallId, std::string> parse(std::string_view text);

  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
  // The 36-character hyphenated lower-case form.
  std::string text() const;

  friend bool operator==(const InstallId&, const InstallId&) = default;

 private:
  explicit InstallId(std::array<std::uint8_t, 16> bytes) : bytes_(bytes) {}
  std::array<std::uint8_t, 16> bytes_;
};

// One read of the file.
struct InstallIdFound {
  InstallId id;
};
struct InstallIdMissing {};
struct InstallIdMalformed {
  std::string problem;  // the UTF-8 decoder's or the UUID reader's description
};
using InstallIdRead = std::variant<InstallIdFound, InstallIdMissing, InstallIdMalformed, IoError>;

class InstallIdError {
 public:
  enum class Kind { Paths, Io };

  static InstallIdError paths(PathsError error) { return InstallIdError(std::move(error)); }
  static InstallIdError io(IoError error) { return InstallIdError(std::move(error)); }

  Kind kind() const { return paths_ ? Kind::Paths : Kind::Io; }
  const std::optional<PathsError>& paths_error() const { return paths_; }
  const std::optional<IoError>& io_error() const { return io_; }
  std::string text() const;
  // "Paths(" + the paths error's debug form + ")" or "Io(" + the I/O error's debug form + ")".
  std::string debug() const;

 private:
  explicit InstallIdError(PathsError e) : paths_(std::move(e)) {}
  explicit InstallIdError(IoError e) : io_(std::move(e)) {}
  std::optional<PathsError> paths_;
  std::optional<IoError> io_;
};

// The identifier in the content of an "install-id" file: UTF-8, trimmed of white space at both
// ends, then any UUID text form; otherwise the decoder's or the UUID reader's description.
std::expected<InstallId, std::string> decode_install_id(std::string_view content);

// Reads settings_dir/install-id once; takes no lock.
InstallIdRead read_install_id(const std::filesystem::path& settings_dir, FsOps& ops = system_fs_ops());

// Fills the buffer from the system's random source; the process stops when it cannot deliver.
using RandomSource = void (*)(std::span<std::uint8_t> into);
void system_random(std::span<std::uint8_t> into);

// The identifier of this installation, made and written on first use. A malformed file is set
// aside and replaced; an unreadable one is an error and is left alone. The file's content is
// never rewritten into the canonical form.
std::expected<InstallId, InstallIdError> load_or_create_install_id(const UserPaths& paths,
                                                                   FsOps& ops = system_fs_ops(),
                                                                   RandomSource random = system_random);

}  // namespace platform

#pragma once
// Whole-file replacement that a reader sees as either the old or the new content, and the
// rename it rests on.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/fs_ops.hpp"
#include "platform/io_error.hpp"

namespace platform {

// Writes the bytes to "<name>.tmp.<pid>.<seq>" beside the target (created new, mode 0600;
// a taken name moves on to the next sequence number, 9 names at most), flushes it, renames it
// over the target with `rename_with_retry` and flushes the folder. On failure the temporary
// file is removed and the target keeps its previous content. Takes no lock.
std::expected<void, IoError> write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                              FsOps& ops = system_fs_ops());

inline std::expected<void, IoError> write_atomically(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes,
                                                     FsOps& ops = system_fs_ops()) {
  return write_atomically(
      target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), ops);
}

// Renames `from` over `to`. A failure of the sharing-violation class (EBUSY, ETXTBSY) or the
// access-denied class (EACCES, EPERM) is retried up to 4 times after 20, 40, 60 and 80 ms;
// other errors are returned at once. Returns the last attempt's error.
std::expected<void, IoError> rename_with_retry(const std::filesystem::path& from,
                                               const std::filesystem::path& to,
                                               FsOps& ops = system_fs_ops());

// The temporary name of one attempt: target name + ".tmp." + pid + "." + sequence.
std::filesystem::path temporary_path_for(const std::filesystem::path& target, long pid,
                                         std::uint64_t sequence);

}  // namespace platform

#pragma once
// Keeping an unusable per-user file under a new name beside it and putting a fresh one in its
// place.

#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/file_lock.hpp"
#include "platform/fs_ops.hpp"
#include "platform/io_error.hpp"

namespace platform::malformed {

inline constexpr std::string_view kLogTarget = "quillmoor_platform::malformed";

// The aside name for a candidate number: 1 gives "<name>.malformed", n >= 2 "<name>.malformed-n".
std::filesystem::path aside_candidate(const std::filesystem::path& file, int number);

// With the file's lock held: keeps the current content under the first free name of
// "<name>.malformed", "<name>.malformed-2" ... "-1000" (a hard link, else a copy), writes
// `replacement` over the file atomically and logs one WARN with `file`, `aside` and `problem`.
// Returns the aside path. On failure nothing is logged and the error text is
// "it can’t be used, and keeping it aside failed: <cause>" or
// "it can’t be used, and replacing it failed: <cause>", with the cause's kind.
std::expected<std::filesystem::path, IoError> set_aside(const FileLock& lock, std::string_view problem,
                                                        std::string_view replacement,
                                                        FsOps& ops = system_fs_ops());

}  // namespace platform::malformed

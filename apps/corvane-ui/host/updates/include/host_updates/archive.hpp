#pragma once
// Unpacking a release archive (a compressed tar) that has passed its signature check, from the
// checked buffer itself into an empty folder. An entry that could write outside the folder or
// make anything but plain files, folders and links inside it is refused, and the folder is
// left empty.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace host_updates {

struct UnpackLimits {
  std::uint64_t max_total_bytes = 4ull * 1024 * 1024 * 1024;  // what all files together may hold
};

// Refused, naming the entry: an absolute name, a ".." part, a path through a link, a link
// leading out of the folder (or absolute), a hard link, a device, FIFO or socket node, a
// setuid or setgid bit, more than the limit. A folder that is not empty is refused as well.
std::expected<void, std::string> unpack_release_archive(std::span<const std::uint8_t> verified,
                                                        const std::filesystem::path& empty_folder,
                                                        UnpackLimits limits = {});

}  // namespace host_updates

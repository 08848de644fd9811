#pragma once
// An exclusive lock on a target file's companion "<name>.lock", so that a read-modify-write of
// the target runs alone across threads and processes.

#include <expected>
#include <filesystem>

#include "platform/fs_ops.hpp"
#include "platform/io_error.hpp"

namespace platform {

// Holds the lock until it is destroyed; there is no explicit unlock. Movable, not copyable.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // The path that was locked (the target, not the lock file).
  const std::filesystem::path& target() const { return target_; }

 private:
  friend std::expected<FileLock, IoError> lock_file(const std::filesystem::path&, FsOps&);
  FileLock(std::filesystem::path target, FileHandle handle, FsOps* ops)
      : target_(std::move(target)), handle_(handle), ops_(ops) {}
  void release() noexcept;

  std::filesystem::path target_;
  FileHandle handle_ = -1;
  FsOps* ops_ = nullptr;
};

// The companion lock file of a target: the same folder, the file name + ".lock".
std::filesystem::path lock_path_for(const std::filesystem::path& target);

// Creates the target's folder when missing and the lock file when missing (never truncated or
// deleted), then waits without a time-out for the exclusive lock. A path without a file name
// fails with InvalidInput "<path> names no file" before anything is created. Another call for
// the same target waits, even from the same thread. `ops` must outlive the returned lock.
std::expected<FileLock, IoError> lock_file(const std::filesystem::path& target,
                                           FsOps& ops = system_fs_ops());

// The file name of a path in the sense of the lock and set-aside: none for a root, an empty
// path, or a path ending in "..".
bool names_a_file(const std::filesystem::path& path);
// The error for a path that names no file: InvalidInput, "<path> names no file".
IoError names_no_file(const std::filesystem::path& path);

}  // namespace platform

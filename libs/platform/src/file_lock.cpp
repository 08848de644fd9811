/*
 * Guards a target file with an exclusive lock on a sibling file. lock_file checks the name,
 * creates missing folders, then opens and locks "<target>.lock"; the returned FileLock owns the
 * handle until release or destruction. The lock file itself stays on disk.
 */
#include "platform/file_lock.hpp"

namespace platform {

// "dir/" has an empty file name and would otherwise lead to "dir/.lock".
bool names_a_file(const std::filesystem::path& path) {
  const auto name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

IoError names_no_file(const std::filesystem::path& path) {
  return IoError::custom(ErrorKind::InvalidInput, path.string() + " names no file");
}

std::filesystem::path lock_path_for(const std::filesystem::path& target) {
  auto lock = target;
  lock += ".lock";
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept
    : target_(std::move(other.target_)), handle_(other.handle_), ops_(other.ops_) {
  // Emptying the source keeps its destructor from closing the handle now owned here.
  other.handle_ = -1;
  other.ops_ = nullptr;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // A lock already held is given up before the new one is taken over.
    release();
    target_ = std::move(other.target_);
    handle_ = other.handle_;
    ops_ = other.ops_;
    other.handle_ = -1;
    other.ops_ = nullptr;
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() noexcept {
  // Closing the handle is what releases the lock.
  if (ops_ != nullptr && handle_ >= 0) (void)ops_->close(handle_);
  handle_ = -1;
  ops_ = nullptr;
}

std::expected<FileLock, IoError> lock_file(const std::filesystem::path& target, FsOps& ops) {
  if (!names_a_file(target)) {
    return std::unexpected(names_no_file(target));
  }
  if (const auto parent = target.parent_path(); !parent.empty()) {
    if (auto made = create_dir_all(ops, parent); !made) return std::unexpected(made.error());
  }
  auto handle = ops.open(lock_path_for(target), OpenMode::OpenOrCreate);
  if (!handle) return std::unexpected(handle.error());
  // No FileLock exists yet, so a failure has to close the handle by hand.
  if (auto locked = ops.lock_exclusive(*handle); !locked) {
    (void)ops.close(*handle);
    return std::unexpected(locked.error());
  }
  return FileLock(target, *handle, &ops);
}

}  // namespace platform

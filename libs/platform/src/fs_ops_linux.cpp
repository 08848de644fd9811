/*
 * Carries out the FsOps calls with Linux system calls, mostly one per method, and turns a failure
 * into an IoError built from errno. That error has to be built right after the failing call,
 * before anything else can change errno. Opening and locking retry EINTR here, while read and
 * write report it and leave the retry to loops such as write_all and read_all.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/fs_ops.hpp"

namespace platform {

std::expected<FileHandle, IoError> FsOps::open(const std::filesystem::path& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    // There is no O_TRUNC, so an existing file keeps its content and writing starts at offset 0.
    case OpenMode::OpenOrCreate: flags |= O_WRONLY | O_CREAT; break;
    case OpenMode::Directory: flags |= O_RDONLY | O_DIRECTORY; break;
  }
  int fd;
  do {
    // The mode counts only when the file is created, and the umask can narrow it further.
    fd = ::open(path.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::last_os());
  return fd;
}

// May write fewer bytes than given; the caller has to continue from the returned count.
std::expected<std::size_t, IoError> FsOps::write(FileHandle file, std::span<const std::byte> bytes) {
  const ssize_t n = ::write(file, bytes.data(), bytes.size());
  if (n < 0) return std::unexpected(IoError::last_os());
  return static_cast<std::size_t>(n);
}

std::expected<std::size_t, IoError> FsOps::read(FileHandle file, std::span<std::byte> into) {
  const ssize_t n = ::read(file, into.data(), into.size());
  if (n < 0) return std::unexpected(IoError::last_os());
  return static_cast<std::size_t>(n);
}

std::expected<void, IoError> FsOps::sync(FileHandle file) {
  if (::fsync(file) != 0) return std::unexpected(IoError::last_os());
  return {};
}

std::expected<void, IoError> FsOps::close(FileHandle file) {
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (::close(file) != 0 && errno != EINTR) return std::unexpected(IoError::last_os());
  return {};
}

std::expected<void, IoError> FsOps::lock_exclusive(FileHandle file) {
  int rc;
  do {
    // Blocks until the lock is free. It is advisory and belongs to the open file, so closing the
    // last descriptor for that file releases it.
    rc = ::flock(file, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(IoError::last_os());
  return {};
}

// Replaces an existing destination file in one step, but fails with CrossesDevices between file
// systems.
std::expected<void, IoError> FsOps::rename(const std::filesystem::path& from,
                                           const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::last_os());
  return {};
}

// Unlike rename, fails with AlreadyExists when the new name is taken.
std::expected<void, IoError> FsOps::link(const std::filesystem::path& existing,
                                         const std::filesystem::path& link) {
  if (::link(existing.c_str(), link.c_str()) != 0) return std::unexpected(IoError::last_os());
  return {};
}

std::expected<void, IoError> FsOps::remove(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(IoError::last_os());
  return {};
}

std::expected<void, IoError> FsOps::remove_dir(const std::filesystem::path& path) {
  if (::rmdir(path.c_str()) != 0) return std::unexpected(IoError::last_os());
  return {};
}

std::expected<void, IoError> FsOps::symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return std::unexpected(IoError::last_os());
  return {};
}

// Makes one level only; a missing parent is NotFound.
std::expected<void, IoError> FsOps::make_dir(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(IoError::last_os());
  return {};
}

// Follows symbolic links, and any stat failure counts as false.
bool FsOps::is_directory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void FsOps::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

long FsOps::process_id() { return static_cast<long>(::getpid()); }

FsOps& system_fs_ops() {
  static FsOps ops;
  return ops;
}

}  // namespace platform

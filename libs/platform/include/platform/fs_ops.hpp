#pragma once
// The operating-system calls that the per-user file code depends on, behind one interface so
// that tests (ours and those of the code built on top) can make single calls fail or record
// them. Every method's default does the real call; a test derives, overrides what it needs and
// passes its object where an `FsOps&` is taken.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

// An open file as the system numbers it.
using FileHandle = int;

enum class OpenMode {
  Read,          // an existing file, for reading
  CreateNew,     // a new file for writing; fails with AlreadyExists when the name is taken
  OpenOrCreate,  // for writing, created when missing, never truncated
  Directory,     // an existing folder, only to flush it
};

class FsOps {
 public:
  virtual ~FsOps() = default;

  // Files are created with mode 0600.
  virtual std::expected<FileHandle, IoError> open(const std::filesystem::path& path, OpenMode mode);
  // One write or read call; may move fewer bytes than asked.
  virtual std::expected<std::size_t, IoError> write(FileHandle file, std::span<const std::byte> bytes);
  virtual std::expected<std::size_t, IoError> read(FileHandle file, std::span<std::byte> into);
  // Flush the file (or folder) to stable storage.
  virtual std::expected<void, IoError> sync(FileHandle file);
  virtual std::expected<void, IoError> close(FileHandle file);
  // Whole-file exclusive lock; waits without a time-out. The lock belongs to the open file, so a
  // second handle of the same process waits too.
  virtual std::expected<void, IoError> lock_exclusive(FileHandle file);

  // Replaces an existing `to`.
  virtual std::expected<void, IoError> rename(const std::filesystem::path& from,
                                              const std::filesystem::path& to);
  // A hard link named `link` to `existing`.
  virtual std::expected<void, IoError> link(const std::filesystem::path& existing,
                                            const std::filesystem::path& link);
  virtual std::expected<void, IoError> remove(const std::filesystem::path& path);
  // An empty folder.
  virtual std::expected<void, IoError> remove_dir(const std::filesystem::path& path);
  // A symbolic link named `link` holding `target` as it is given.
  virtual std::expected<void, IoError> symlink(const std::filesystem::path& target,
                                               const std::filesystem::path& link);
  // One folder with mode 0700; its parent must exist.
  virtual std::expected<void, IoError> make_dir(const std::filesystem::path& path);
  virtual bool is_directory(const std::filesystem::path& path);

  virtual void sleep(std::chrono::milliseconds duration);
  virtual long process_id();
};

// The real calls.
FsOps& system_fs_ops();

// Helpers on top of the interface, shared by everything that writes per-user files.

// Writes every byte, retrying short and interrupted writes.
std::expected<void, IoError> write_all(FsOps& ops, FileHandle file, std::span<const std::byte> bytes);
// The same for the bytes of a text.
std::expected<void, IoError> write_all(FsOps& ops, FileHandle file, std::string_view text);
// Reads the whole rest of the file.
std::expected<std::string, IoError> read_all(FsOps& ops, FileHandle file);
// Opens the file for reading, reads all of it and closes it; a failed close is ignored.
std::expected<std::string, IoError> read_file(FsOps& ops, const std::filesystem::path& path);
// Creates the folder and every missing parent, each with mode 0700; an existing folder is success.
std::expected<void, IoError> create_dir_all(FsOps& ops, const std::filesystem::path& path);

}  // namespace platform

/*
 * Wraps the real file operations so that a test can make a chosen call fail and later see what was
 * attempted. Where an operation has both a record and a hook, the call is recorded first, then the
 * hook is asked, and the base class does the work only if the hook is unset or returns no error.
 * Attempts that a hook refused therefore still count in the records. Sleeping is the exception: it
 * is recorded and never passed on.
 */
#pragma once
// An FsOps for tests: does the real calls unless a hook answers instead, and records the calls
// that the retry and failure paths depend on.

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs_ops.hpp"

namespace platform::testing {

class ScriptedFsOps : public FsOps {
 public:
  using PathHook = std::function<std::optional<IoError>(const std::filesystem::path&)>;
  using OpenHook = std::function<std::optional<IoError>(const std::filesystem::path&, OpenMode)>;
  using TwoPathHook =
      std::function<std::optional<IoError>(const std::filesystem::path&, const std::filesystem::path&)>;
  using HandleHook = std::function<std::optional<IoError>(FileHandle)>;

  // A hook sees every call of its kind for as long as it is set. To fail only some of them it must
  // decide from its arguments, for instance from the open mode, or keep its own count.
  OpenHook on_open;
  HandleHook on_write;
  HandleHook on_sync;
  HandleHook on_lock;
  TwoPathHook on_rename;
  TwoPathHook on_link;
  PathHook on_make_dir;
  // When set, this replaces the real process id, so names or checks that depend on it become
  // predictable.
  std::optional<long> pid;

  std::vector<std::pair<std::filesystem::path, OpenMode>> opens;
  std::vector<std::filesystem::path> renames;  // the source of every attempt
  std::vector<std::filesystem::path> links;    // the new name of every attempt
  std::vector<std::filesystem::path> made_dirs;
  std::vector<std::filesystem::path> removed;
  std::vector<FileHandle> closed;
  std::vector<long> sleeps_ms;  // never actually slept

  std::expected<FileHandle, IoError> open(const std::filesystem::path& path, OpenMode mode) override {
    // The mode is kept with the path, so a test can tell reads from writes on the same file.
    opens.emplace_back(path, mode);
    if (on_open)
      if (auto error = on_open(path, mode)) return std::unexpected(*error);
    return FsOps::open(path, mode);
  }
  std::expected<std::size_t, IoError> write(FileHandle file, std::span<const std::byte> bytes) override {
    // The refusal comes before any byte is written, but the file was already opened for real. A
    // new file thus stays behind empty, as when a disk is full.
    if (on_write)
      if (auto error = on_write(file)) return std::unexpected(*error);
    return FsOps::write(file, bytes);
  }
  std::expected<void, IoError> sync(FileHandle file) override {
    // By now earlier writes have really happened, so a failure here leaves the content in the
    // file.
    if (on_sync)
      if (auto error = on_sync(file)) return std::unexpected(*error);
    return FsOps::sync(file);
  }
  std::expected<void, IoError> close(FileHandle file) override {
    // Close has no hook. The handle is noted and then really closed, so failure tests don't leak
    // descriptors.
    closed.push_back(file);
    return FsOps::close(file);
  }
  std::expected<void, IoError> lock_exclusive(FileHandle file) override {
    if (on_lock)
      if (auto error = on_lock(file)) return std::unexpected(*error);
    return FsOps::lock_exclusive(file);
  }
  std::expected<void, IoError> rename(const std::filesystem::path& from,
                                      const std::filesystem::path& to) override {
    // Only the source is recorded; a hook that cares about the target receives both paths.
    renames.push_back(from);
    if (on_rename)
      if (auto error = on_rename(from, to)) return std::unexpected(*error);
    return FsOps::rename(from, to);
  }
  std::expected<void, IoError> link(const std::filesystem::path& existing,
                                    const std::filesystem::path& new_link) override {
    links.push_back(new_link);
    if (on_link)
      if (auto error = on_link(existing, new_link)) return std::unexpected(*error);
    return FsOps::link(existing, new_link);
  }
  std::expected<void, IoError> remove(const std::filesystem::path& path) override {
    // Recorded before the real call, so removing a file that doesn't exist is listed too.
    removed.push_back(path);
    return FsOps::remove(path);
  }
  std::expected<void, IoError> make_dir(const std::filesystem::path& path) override {
    made_dirs.push_back(path);
    if (on_make_dir)
      if (auto error = on_make_dir(path)) return std::unexpected(*error);
    return FsOps::make_dir(path);
  }
  // Retry loops run at full speed under test, and their waiting times can be checked in order.
  void sleep(std::chrono::milliseconds duration) override { sleeps_ms.push_back(duration.count()); }
  long process_id() override { return pid ? *pid : FsOps::process_id(); }
};

}  // namespace platform::testing

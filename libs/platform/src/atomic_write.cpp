#include "platform/atomic_write.hpp"

#include <atomic>
#include <cerrno>

#include "platform/file_lock.hpp"

namespace platform {
namespace {

constexpr int kTemporaryNamesTried = 9;
constexpr int kRenameRetries = 4;

// One counter for the whole process: together with the process id it keeps temporary names of
// concurrent writers apart.
std::atomic<std::uint64_t> temporary_sequence{0};

// The Linux counterparts of a sharing violation and a denied access.
bool is_retried_rename_error(const IoError& error) {
  const auto code = error.os_code();
  if (!code) return false;
  return *code == EBUSY || *code == ETXTBSY || *code == EACCES || *code == EPERM;
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& target, long pid,
                                         std::uint64_t sequence) {
  auto name = target.filename().string();
  name += ".tmp." + std::to_string(pid) + "." + std::to_string(sequence);
  return target.parent_path() / name;
}

std::expected<void, IoError> rename_with_retry(const std::filesystem::path& from,
                                               const std::filesystem::path& to, FsOps& ops) {
  for (int retry = 1;; ++retry) {
    auto renamed = ops.rename(from, to);
    if (renamed) return {};
    if (retry > kRenameRetries || !is_retried_rename_error(renamed.error())) return renamed;
    ops.sleep(std::chrono::milliseconds(20 * retry));
  }
}

std::expected<void, IoError> write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                              FsOps& ops) {
  if (!names_a_file(target)) {
    return std::unexpected(names_no_file(target));
  }
  const long pid = ops.process_id();
  std::filesystem::path temporary;
  FileHandle file = -1;
  for (int attempt = 1;; ++attempt) {
    temporary = temporary_path_for(target, pid, temporary_sequence.fetch_add(1));
    auto opened = ops.open(temporary, OpenMode::CreateNew);
    if (opened) {
      file = *opened;
      break;
    }
    if (opened.error().kind() != ErrorKind::AlreadyExists || attempt == kTemporaryNamesTried) {
      return std::unexpected(opened.error());
    }
  }

  auto discard = [&](IoError error) -> std::expected<void, IoError> {
    (void)ops.close(file);
    (void)ops.remove(temporary);
    return std::unexpected(std::move(error));
  };
  if (auto written = write_all(ops, file, bytes); !written) return discard(written.error());
  if (auto synced = ops.sync(file); !synced) return discard(synced.error());
  if (auto closed = ops.close(file); !closed) {
    (void)ops.remove(temporary);
    return std::unexpected(closed.error());
  }
  if (auto renamed = rename_with_retry(temporary, target, ops); !renamed) {
    (void)ops.remove(temporary);
    return renamed;
  }

  // The rename itself is durable only once the folder is flushed. The new content is already in
  // place, so a folder that cannot be flushed (some file systems refuse) does not fail the write.
  auto folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (auto dir = ops.open(folder, OpenMode::Directory)) {
    (void)ops.sync(*dir);
    (void)ops.close(*dir);
  }
  return {};
}

}  // namespace platform

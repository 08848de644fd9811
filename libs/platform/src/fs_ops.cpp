/*
 * Builds whole-file and nested-directory operations out of the single-step calls of FsOps. Reads
 * and writes loop until all bytes are moved, retrying Interrupted and handing other errors back at
 * once. Callers own the handles they pass in; read_file opens and closes its own.
 */
#include "platform/fs_ops.hpp"

#include <array>

namespace platform {

std::expected<void, IoError> write_all(FsOps& ops, FileHandle file, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    auto written = ops.write(file, bytes);
    if (!written) {
      if (written.error().kind() == ErrorKind::Interrupted) continue;
      return std::unexpected(written.error());
    }
    // No progress without an error would otherwise make this loop spin forever.
    if (*written == 0) return std::unexpected(IoError::custom(ErrorKind::WriteZero, "failed to write whole buffer"));
    // A short write is normal: if 4 of 10 bytes went out, the next turn offers the remaining 6.
    bytes = bytes.subspan(*written);
  }
  return {};
}

std::expected<void, IoError> write_all(FsOps& ops, FileHandle file, std::string_view text) {
  return write_all(ops, file, std::as_bytes(std::span(text.data(), text.size())));
}

std::expected<std::string, IoError> read_all(FsOps& ops, FileHandle file) {
  std::string content;
  std::array<std::byte, 64 * 1024> buffer{};
  for (;;) {
    auto got = ops.read(file, buffer);
    if (!got) {
      if (got.error().kind() == ErrorKind::Interrupted) continue;
      return std::unexpected(got.error());
    }
    // Zero bytes mean end of file; an error before that drops what was read so far.
    if (*got == 0) return content;
    content.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
}

std::expected<std::string, IoError> read_file(FsOps& ops, const std::filesystem::path& path) {
  auto file = ops.open(path, OpenMode::Read);
  if (!file) return std::unexpected(file.error());
  auto content = read_all(ops, *file);
  (void)ops.close(*file);
  return content;
}

std::expected<void, IoError> create_dir_all(FsOps& ops, const std::filesystem::path& path) {
  if (path.empty() || ops.is_directory(path)) return {};
  const auto parent = path.parent_path();
  // The root is its own parent, so the comparison ends the recursion there.
  if (!parent.empty() && parent != path) {
    if (auto made = create_dir_all(ops, parent); !made) return made;
  }
  auto made = ops.make_dir(path);
  // Another thread or process may have made it in the meantime.
  if (!made && !(made.error().kind() == ErrorKind::AlreadyExists && ops.is_directory(path))) return made;
  return {};
}

}  // namespace platform

/*
 * Keeps the content of an unusable file under a free name beside it, then writes a replacement at
 * the original path. The order matters: a failure while keeping the old content returns before the
 * original is touched. Numbered names are tried in turn, with a hard link first and a full copy
 * when linking fails for a reason other than a taken name.
 */
#include "platform/set_aside.hpp"

#include <optional>
#include <string>

#include "platform/atomic_write.hpp"
#include "platform/log.hpp"

namespace platform::malformed {
namespace {

constexpr int kCandidates = 1000;

IoError keeping_aside_failed(const IoError& cause) {
  return IoError::custom(cause.kind(), "it can\u2019t be used, and keeping it aside failed: " + cause.text());
}

IoError replacing_failed(const IoError& cause) {
  return IoError::custom(cause.kind(), "it can\u2019t be used, and replacing it failed: " + cause.text());
}

// A full copy for file systems without hard links. A copy that fails part-way stays behind and
// is skipped next time as a taken name.
std::expected<void, IoError> copy_to_new(FsOps& ops, const std::string& content,
                                         const std::filesystem::path& candidate) {
  auto out = ops.open(candidate, OpenMode::CreateNew);
  if (!out) return std::unexpected(out.error());
  auto written = write_all(ops, *out, content);
  if (written) written = ops.sync(*out);
  // The file is closed even after a failed write or sync, and the earlier error is the one
  // reported.
  auto closed = ops.close(*out);
  if (!written) return written;
  return closed;
}

}  // namespace

// For `a.json`, number 1 gives `a.json.malformed` and number 2 gives `a.json.malformed-2`.
std::filesystem::path aside_candidate(const std::filesystem::path& file, int number) {
  auto name = file.filename().string() + ".malformed";
  if (number >= 2) name += "-" + std::to_string(number);
  return file.parent_path() / name;
}

std::expected<std::filesystem::path, IoError> set_aside(const FileLock& lock, std::string_view problem,
                                                        std::string_view replacement, FsOps& ops) {
  const auto& file = lock.target();
  if (!names_a_file(file)) return std::unexpected(keeping_aside_failed(names_no_file(file)));

  std::optional<std::filesystem::path> aside;
  std::optional<std::string> content;  // read once, only when a copy is needed
  for (int number = 1; number <= kCandidates && !aside; ++number) {
    const auto candidate = aside_candidate(file, number);
    auto linked = ops.link(file, candidate);
    if (linked) {
      aside = candidate;
      break;
    }
    IoError error = linked.error();
    if (error.kind() != ErrorKind::AlreadyExists) {
      std::expected<void, IoError> copied;
      if (!content) {
        auto read = read_file(ops, file);
        if (read) {
          content = std::move(*read);
        } else {
          copied = std::unexpected(read.error());
        }
      }
      if (content) copied = copy_to_new(ops, *content, candidate);
      if (copied) {
        aside = candidate;
        break;
      }
      error = copied.error();
    }
    // The copy can also meet a taken name. Only that error moves on to the next number; others
    // would recur for each candidate.
    if (error.kind() != ErrorKind::AlreadyExists) return std::unexpected(keeping_aside_failed(error));
  }
  if (!aside) {
    return std::unexpected(keeping_aside_failed(
        IoError::custom(ErrorKind::AlreadyExists, "too many files set aside beside " + file.string())));
  }

  // After a link both names share one file, so the replacement must arrive as a new file; writing
  // in place would change the kept content too.
  if (auto written = write_atomically(file, replacement, ops); !written) {
    return std::unexpected(replacing_failed(written.error()));
  }
  platform::log::warn(kLogTarget, "a file Corvane couldn't use was set aside and rebuilt",
                      {{"file", file.string()}, {"aside", aside->string()}, {"problem", std::string(problem)}});
  return *aside;
}

}  // namespace platform::malformed

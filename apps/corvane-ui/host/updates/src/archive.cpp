/*
 * Unpacks a tar held in memory, plain or packed with gzip, xz or zstd, into an empty folder and
 * succeeds only once each entry is written and the disk writer has closed. For each entry the
 * reader yields a header, its name, type, mode, link target and size are tested, and only then do
 * the header and its data blocks go to the writer. The set of links made and the running byte
 * total carry over between entries. Once reading has begun, a failure also empties the folder
 * again.
 */
#include "host_updates/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace host_updates {
namespace {

namespace fs = std::filesystem;

using Reader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

// The entry's path as parts, "." parts and empty parts dropped; none for an absolute name or
// one with a ".." part.
std::optional<std::vector<std::string>> relative_parts(std::string_view name, std::string& why) {
  if (name.starts_with('/')) {
    why = "an absolute name";
    return std::nullopt;
  }
  // "./bin//tool" and "bin/tool" both give {"bin", "tool"}, so later comparisons see one spelling.
  // A name such as "./" leaves no parts and is refused as empty.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    auto slash = name.find('/', start);
    auto part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      why = "a \"..\" part";
      return std::nullopt;
    }
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.empty()) why = "an empty name";
  if (parts.empty()) return std::nullopt;
  return parts;
}

// Joins the first `count` parts with "/", which serves both for the whole path and for the folders
// leading to it.
std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

// Whether a link at `parts` pointing at `target` stays inside the folder.
bool link_stays_inside(const std::vector<std::string>& parts, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  // The walk counts folders below the root by text alone, without looking at the disk. For a link
  // at bin/tool the depth starts at 1: "../lib/x" goes 0, 1, 2 and is accepted, while "../../x"
  // goes 0, -1 and is refused.
  long depth = static_cast<long>(parts.size()) - 1;  // the link's own folder
  std::size_t start = 0;
  while (start <= target.size()) {
    auto slash = target.find('/', start);
    auto part = target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      // Tested at every step, not just at the end, so a target that climbs above the root and
      // comes back down is refused too.
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// Removes what the folder holds but keeps the folder itself. Errors are ignored because the caller
// is already reporting the failure that led here.
void empty_out(const fs::path& folder) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove_all(entry.path(), ignored);
}

std::unexpected<std::string> refused(std::string_view name, std::string_view why) {
  return std::unexpected("the release archive's entry \"" + std::string(name) + "\" was refused: " +
                         std::string(why));
}

}  // namespace

std::expected<void, std::string> unpack_release_archive(std::span<const std::uint8_t> verified,
                                                        const fs::path& empty_folder, UnpackLimits limits) {
  std::error_code error;
  // Failing later deletes everything in the folder, so it must hold nothing beforehand. This
  // return comes before any such clearing and leaves a folder with contents untouched.
  if (!fs::is_directory(empty_folder, error) || !fs::is_empty(empty_folder, error) || error)
    return std::unexpected("the release archive is only unpacked into an empty folder: " + empty_folder.string());

  Reader reader(archive_read_new(), archive_read_free);
  Writer writer(archive_write_disk_new(), archive_write_free);
  if (!reader || !writer) return std::unexpected("could not start unpacking the release archive");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_filter_xz(reader.get());
  archive_read_support_filter_zstd(reader.get());
  archive_read_support_format_tar(reader.get());
  // Our own checks come first; these are the library's own guards on top.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_memory(reader.get(), verified.data(), verified.size()) != ARCHIVE_OK)
    return std::unexpected(std::string("the release archive is damaged: ") + archive_error_string(reader.get()));

  // Every failure from here on returns through this, so the folder is cleared before the reason is
  // passed on.
  auto fail = [&](std::unexpected<std::string> why) {
    empty_out(empty_folder);
    return why;
  };
  std::set<std::string> links;  // entries made as links: nothing may be written through them
  std::uint64_t total = 0;
  struct archive_entry* entry = nullptr;
  while (true) {
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    // Warnings from the library count as damage too, since only ARCHIVE_OK goes on.
    if (next != ARCHIVE_OK)
      return fail(std::unexpected(std::string("the release archive is damaged: ") + archive_error_string(reader.get())));
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    std::string why;
    auto parts = relative_parts(name, why);
    if (!parts) return fail(refused(name, why));
    // Looks up each leading folder but not the full path: for "a/b/c" these are "a" and "a/b". If
    // "a" was made as a link earlier in the archive, the entry would land wherever the link
    // points.
    for (std::size_t i = 1; i < parts->size(); ++i)
      if (links.contains(joined(*parts, i))) return fail(refused(name, "a path through a link"));
    if (archive_entry_hardlink(entry)) return fail(refused(name, "a hard link"));
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) return fail(refused(name, "a device, FIFO or socket node"));
    // ARCHIVE_EXTRACT_PERM applies the mode stored in the archive, so these bits have to be
    // refused before the header is written.
    if (archive_entry_mode(entry) & (S_ISUID | S_ISGID)) return fail(refused(name, "a setuid or setgid bit"));
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(*parts, target)) return fail(refused(name, "a link leading out of the folder"));
      // Stored in the same joined form that the prefix lookup above uses; a raw name such as
      // "./lib" would not match "lib".
      links.insert(joined(*parts, parts->size()));
    }
    if (type == AE_IFREG) {
      const auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
      // `total` never exceeds the limit, so the subtraction cannot wrap, whereas adding `size`
      // first could. With a limit of 100 and 90 used, a size of 10 passes and 11 is refused before
      // any of its bytes are written.
      if (size > limits.max_total_bytes - total) return fail(refused(name, "more than the release may unpack"));
      total += size;
    }

    const fs::path target = empty_folder / joined(*parts, parts->size());
    // The writer creates whatever path the entry carries, so the archive's own name is replaced by
    // the one built from the checked parts under the folder.
    archive_entry_set_pathname(entry, target.c_str());
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
      return fail(std::unexpected("could not unpack \"" + name + "\": " + archive_error_string(writer.get())));
    const void* block = nullptr;
    std::size_t length = 0;
    la_int64_t offset = 0;
    int read = ARCHIVE_OK;
    // Each block brings its own offset, which keeps the gaps of a sparse file in place.
    // ARCHIVE_EOF here ends this entry's data, not the archive.
    while ((read = archive_read_data_block(reader.get(), &block, &length, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.get(), block, length, offset) != ARCHIVE_OK)
        return fail(std::unexpected("could not unpack \"" + name + "\": " + archive_error_string(writer.get())));
    }
    if (read != ARCHIVE_EOF)
      return fail(std::unexpected(std::string("the release archive is damaged: ") + archive_error_string(reader.get())));
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      return fail(std::unexpected("could not unpack \"" + name + "\": " + archive_error_string(writer.get())));
  }
  // libarchive puts off some folder times and permissions until the close, so the unpacking is not
  // complete before this succeeds.
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return fail(std::unexpected(std::string("could not finish unpacking: ") + archive_error_string(writer.get())));
  return {};
}

}  // namespace host_updates

/*
 * Tests the unpacking of release archives with small archives built in memory. tar_gz writes
 * entries exactly as given, including kinds and names an ordinary packer would not produce, and
 * each test unpacks them into a scratch folder. A refusal is checked in two ways: by its exact
 * text or opening words, and by the folder holding nothing new afterwards.
 */
#include "host_updates/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "scratch_dir.hpp"

namespace host_updates {
namespace {

namespace fs = std::filesystem;
using platform::testing::names_in;
using platform::testing::ScratchDir;

struct Entry {
  std::string name;
  unsigned type = AE_IFREG;
  unsigned mode = 0644;
  std::string content = {};
  std::string link = {};      // a symbolic link's target
  std::string hardlink = {};  // a hard link's target
};

// A gzip-compressed tar of the entries, made with libarchive's writer.
std::vector<std::uint8_t> tar_gz(const std::vector<Entry>& entries) {
  // The writer fills this fixed buffer and does not grow it, so the compressed entries must fit in
  // 1 MiB.
  std::vector<std::uint8_t> out(1 << 20);
  std::size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    if (!e.link.empty()) archive_entry_set_symlink(entry, e.link.c_str());
    if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
    // The size has to be set before the header is written, since a tar header carries it. Links
    // and nodes have no content and get 0.
    archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    archive_write_header(a, entry);
    if (!e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the rest of the compressed stream into the buffer, so used holds the final
  // length only after this call.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

std::string read(const fs::path& path) {
  // A file that cannot be opened reads as empty text, so comparing with non-empty content also
  // proves that the file exists.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReleaseArchive, UnpacksFilesFoldersAndInsideLinks) {
  ScratchDir scratch;
  // The names vary on purpose: a trailing slash, a leading "./", and a bin folder that has no
  // entry of its own and must be created for the file in it.
  auto archive = tar_gz({{"corvane-1.0.2/", AE_IFDIR, 0755},
                         {"./corvane-1.0.2/bin/corvane", AE_IFREG, 0755, "#!/bin/true\n"},
                         {"corvane-1.0.2/VERSION", AE_IFREG, 0644, "1.0.2\n"},
                         {"corvane-1.0.2/current", AE_IFLNK, 0777, "", "bin/../VERSION"}});
  auto done = unpack_release_archive(archive, scratch.path());
  ASSERT_TRUE(done) << done.error();
  const auto root = scratch.path() / "corvane-1.0.2";
  EXPECT_EQ(read(root / "bin" / "corvane"), "#!/bin/true\n");
  EXPECT_EQ(platform::testing::mode_of(root / "bin" / "corvane") & 0111, 0111u);
  // The target contains ".." but stays inside: from corvane-1.0.2 it goes into bin and back out to
  // VERSION. It must be kept as written, not shortened.
  EXPECT_EQ(fs::read_symlink(root / "current"), "bin/../VERSION");
  EXPECT_EQ(read(root / "current"), "1.0.2\n");
}

TEST(ReleaseArchive, RefusesHostileEntriesAndLeavesTheFolderEmpty) {
  // Goes first in each archive, so something valid comes before the refused entry and an empty
  // folder afterwards shows that it was removed again.
  const Entry good{"corvane/ok", AE_IFREG, 0644, "fine"};
  struct Case {
    Entry bad;
    std::string why;
  };
  // The ".." cases count steps: corvane/../../outside goes down one folder and up two, and the
  // link corvane/up starts in corvane, so its second ".." leaves the scratch folder. The hard link
  // is refused although its target is the valid entry just before it.
  const Case cases[] = {
      {{"/etc/corvane", AE_IFREG, 0644, "x"}, "an absolute name"},
      // What `tar -C folder .` writes first: release archives name their entries instead.
      {{"./", AE_IFDIR, 0755}, "an empty name"},
      {{"../outside", AE_IFREG, 0644, "x"}, "a \"..\" part"},
      {{"corvane/../../outside", AE_IFREG, 0644, "x"}, "a \"..\" part"},
      {{"corvane/abs", AE_IFLNK, 0777, "", "/etc"}, "a link leading out of the folder"},
      {{"corvane/up", AE_IFLNK, 0777, "", "../../etc"}, "a link leading out of the folder"},
      {{"corvane/hard", AE_IFREG, 0644, "", "", "corvane/ok"}, "a hard link"},
      {{"corvane/tty", AE_IFCHR, 0644}, "a device, FIFO or socket node"},
      {{"corvane/disk", AE_IFBLK, 0644}, "a device, FIFO or socket node"},
      {{"corvane/fifo", AE_IFIFO, 0644}, "a device, FIFO or socket node"},
      {{"corvane/su", AE_IFREG, 04755, "x"}, "a setuid or setgid bit"},
      {{"corvane/sg", AE_IFREG, 02755, "x"}, "a setuid or setgid bit"},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    auto done = unpack_release_archive(tar_gz({good, c.bad}), scratch.path());
    ASSERT_FALSE(done) << c.bad.name;
    EXPECT_EQ(done.error(), "the release archive's entry \"" + c.bad.name + "\" was refused: " + c.why);
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{}) << c.bad.name;
  }

  // A link inside the folder, then a file written through it into where the link points.
  ScratchDir scratch;
  // The file would land in corvane/sub/x, still inside the folder, yet writing through a link is
  // refused wherever the link leads.
  auto through = tar_gz({{"corvane/", AE_IFDIR, 0755},
                         {"corvane/sub/", AE_IFDIR, 0755},
                         {"corvane/l", AE_IFLNK, 0777, "", "sub"},
                         {"corvane/l/x", AE_IFREG, 0644, "x"}});
  auto done = unpack_release_archive(through, scratch.path());
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "the release archive's entry \"corvane/l/x\" was refused: a path through a link");
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{});
}

TEST(ReleaseArchive, RefusesAFullFolderADamagedArchiveAndTooMuch) {
  ScratchDir scratch;
  const auto archive = tar_gz({{"corvane/a", AE_IFREG, 0644, std::string(5000, 'a')}});

  std::ofstream(scratch.path() / "left-over") << "x";
  auto full = unpack_release_archive(archive, scratch.path());
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "the release archive is only unpacked into an empty folder: " + scratch.path().string());
  // The refusal must leave a file it did not create untouched. It is then removed by hand, because
  // the next two cases need an empty folder.
  EXPECT_EQ(read(scratch.path() / "left-over"), "x");
  fs::remove(scratch.path() / "left-over");

  auto cut = archive;
  // Half of the compressed stream is still recognised as an archive but ends too early.
  cut.resize(cut.size() / 2);
  auto damaged = unpack_release_archive(cut, scratch.path());
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().starts_with("the release archive is damaged: ")) << damaged.error();
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{});

  // One byte less than the 5000 that the file unpacks to, so the limit is tested right at its
  // edge.
  auto too_much = unpack_release_archive(archive, scratch.path(), UnpackLimits{4999});
  ASSERT_FALSE(too_much);
  EXPECT_EQ(too_much.error(), "the release archive's entry \"corvane/a\" was refused: more than the release may unpack");
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace host_updates

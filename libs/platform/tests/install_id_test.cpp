/*
 * Checks the random identifier that an installation keeps in its settings folder. Parsing and
 * generation are tested alone first, then load_or_create_install_id, which reads the file or, if
 * it is absent or malformed, writes a new one. A fixed byte source makes new identifiers
 * predictable, and scripted file operations show whether anything was renamed. The last test
 * starts several processes at once to prove that they settle on one identifier.
 */
#include "platform/install_id.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "captured_log.hpp"
#include "scratch_dir.hpp"
#include "scripted_fs_ops.hpp"

namespace platform {
namespace {

using testing::CapturedLog;
using testing::ScratchDir;
using testing::ScriptedFsOps;

// The lower-case, hyphenated form in which an accepted identifier is given back, however it was
// spelled.
constexpr std::string_view kCanonical = "3f2a9c4e-7b1d-4e8a-9c0f-5d6e7a8b9c01";

// Stands in for the random source and fills 16 bytes with F0 to FF. Byte 6 then changes from f6 to
// 46 for the version, and byte 8 from f8 to b8 for the variant.
void counting_bytes(std::span<std::uint8_t> into) {
  for (std::size_t i = 0; i < into.size(); ++i) into[i] = static_cast<std::uint8_t>(0xF0 + i);
}
// counting_bytes with the version and variant bits set.
constexpr std::string_view kFromCountingBytes = "f0f1f2f3-f4f5-46f7-b8f9-fafbfcfdfeff";

// None of these folders exists until a test or the load creates it.
UserPaths paths_in(const ScratchDir& scratch) {
  return UserPaths{scratch / "config", scratch / "cache", scratch / "cache" / "logs"};
}

TEST(InstallId, ReadsTheUsualTextForms) {
  struct Case {
    std::string_view text;
    // Holds the canonical identifier if the text is valid, otherwise the exact error message.
    std::string_view id_or_problem;
  };
  // Character positions count from 1: the "x" is the 35th character. The three rows with group
  // errors are 36 characters long like a proper identifier, so only the placing of their hyphens
  // is wrong. In the second of them the last hyphen has moved to the end, which makes group 4
  // "9c0f5d6e7a8b9c01", 16 digits long.
  const Case cases[] = {
      {"3f2a9c4e7b1d4e8a9c0f5d6e7a8b9c01", kCanonical},
      {"3F2A9C4E-7B1D-4E8A-9C0F-5D6E7A8B9C01", kCanonical},
      {"{3f2a9c4e-7b1d-4e8a-9c0f-5d6e7a8b9c01}", kCanonical},
      {"urn:uuid:3f2a9c4e-7b1d-4e8a-9C0F-5d6e7a8b9c01", kCanonical},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430c8"},  // version 1
      {"", "invalid length: expected length 32 for simple format, found 0"},
      {"not an identifier", "invalid length: expected length 32 for simple format, found 17"},
      {"3f2a9c4e-7b1d-4e8a-9c0f-5d6e7a8b9cx1",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `x` at 35"},
      {"3f2a9c4e7-b1d-4e8a-9c0f-5d6e7a8b9c01", "invalid group length in group 1: expected 8, found 9"},
      {"3f2a9c4e-7b1d-4e8a-9c0f5d6e7a8b9c01-", "invalid group length in group 4: expected 4, found 16"},
      {"3f2a9c4e-7b1d4e8a9c0f5d6e7a8b9c01001", "invalid group count: expected 5, found 2"},
      {"(3f2a9c4e-7b1d-4e8a-9c0f-5d6e7a8b9c01)",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `(` at 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto id = InstallId::parse(c.text);
    EXPECT_EQ(id ? id->text() : id.error(), c.id_or_problem);
  }
}

TEST(InstallId, AFreshIdentifierIsVersionFourWithTheStandardVariant) {
  // All zeros and all ones together show that the fixed bits are both set and cleared: byte 6
  // becomes 40 or 4f, and byte 8 becomes 80 or bf.
  EXPECT_EQ(InstallId::from_random({}).text(), "00000000-0000-4000-8000-000000000000");
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  EXPECT_EQ(InstallId::from_random(ones).text(), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

TEST(InstallId, IsWrittenOnceAndThenReadBack) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  auto made = load_or_create_install_id(paths, system_fs_ops(), counting_bytes);
  ASSERT_TRUE(made.has_value()) << made.error().text();
  EXPECT_EQ(made->text(), kFromCountingBytes);
  EXPECT_EQ(testing::read_file(paths.settings_dir / "install-id"), kFromCountingBytes);
  // The load creates the whole set of folders, not just the one it writes to.
  EXPECT_TRUE(std::filesystem::is_directory(paths.logs_dir));

  ScriptedFsOps ops;
  // Uses the default random source this time, so an equal identifier can only have come from the
  // file.
  auto again = load_or_create_install_id(paths, ops);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *made);
  EXPECT_TRUE(ops.renames.empty());
  // The lock file stays, but no temporary file may be left over.
  EXPECT_EQ(testing::names_in(paths.settings_dir), (std::vector<std::string>{"install-id", "install-id.lock"}));
}

TEST(InstallId, AcceptsOtherFormsWithoutRewritingThem) {
  // White space around the text is ignored, Unicode kinds included. The last literal is split
  // because a hex escape takes every hex digit that follows, so "\x83" would swallow the
  // identifier's start.
  const std::string forms[] = {
      std::string(kCanonical) + "\n",
      "  3F2A9C4E-7B1D-4E8A-9C0F-5D6E7A8B9C01\r\n",
      "{3f2a9c4e-7b1d-4e8a-9c0f-5d6e7a8b9c01}",
      "\xE2\x80\x83" "3f2a9c4e7b1d4e8a9c0f5d6e7a8b9c01\xC2\xA0",  // Unicode white space around it
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form);
    ScratchDir scratch;
    const auto paths = paths_in(scratch);
    std::filesystem::create_directories(paths.settings_dir);
    testing::write_file(paths.settings_dir / "install-id", form);
    ScriptedFsOps ops;
    // With the counting source, an identifier made by mistake would differ from the expected one.
    auto id = load_or_create_install_id(paths, ops, counting_bytes);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->text(), kCanonical);
    // The file keeps its original spelling; reading it is no reason to rewrite it.
    EXPECT_EQ(testing::read_file(paths.settings_dir / "install-id"), form);
    EXPECT_TRUE(ops.renames.empty());
  }
}

TEST(InstallId, AnUnusableFileIsSetAsideAndReplaced) {
  struct Case {
    std::string content;
    std::string problem;
  };
  // The length is counted after trimming, so "hello\n" has 5 characters. The UTF-8 messages count
  // bytes from 0 instead: FF is at index 35 and can never occur in UTF-8, while E2 82 begins a
  // three-byte sequence at index 8 that lacks its last byte.
  const Case cases[] = {
      {"", "invalid length: expected length 32 for simple format, found 0"},
      {"hello\n", "invalid length: expected length 32 for simple format, found 5"},
      {"3f2a9c4e-7b1d-4e8a-9c0f-5d6e7a8b9c0\xFF", "invalid utf-8 sequence of 1 bytes from index 35"},
      {"3f2a9c4e\xE2\x82", "incomplete utf-8 byte sequence from index 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    ScratchDir scratch;
    const auto paths = paths_in(scratch);
    std::filesystem::create_directories(paths.settings_dir);
    const auto file = paths.settings_dir / "install-id";
    testing::write_file(file, c.content);

    // Must exist before the load, or the warning would go elsewhere.
    CapturedLog log;
    auto id = load_or_create_install_id(paths, system_fs_ops(), counting_bytes);
    ASSERT_TRUE(id.has_value()) << id.error().text();
    EXPECT_EQ(id->text(), kFromCountingBytes);
    EXPECT_EQ(testing::read_file(file), kFromCountingBytes);
    // The old bytes are kept unchanged under the second name, so nothing is lost when the file is
    // replaced.
    EXPECT_EQ(testing::read_file(paths.settings_dir / "install-id.malformed"), c.content);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].target, "quillmoor_platform::malformed");
    EXPECT_EQ(log.events[0].fields,
              (std::vector<std::pair<std::string, std::string>>{
                  {"file", file.string()},
                  {"aside", (paths.settings_dir / "install-id.malformed").string()},
                  {"problem", c.problem}}));
  }
}

TEST(InstallId, AnUnreadableFileStopsTheLoadAndIsLeftAlone) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  // A folder under the file's name makes reading fail even for root, which file permissions would
  // not do.
  std::filesystem::create_directories(paths.settings_dir / "install-id");
  ScriptedFsOps ops;
  auto id = load_or_create_install_id(paths, ops);
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().kind(), InstallIdError::Kind::Io);
  EXPECT_EQ(id.error().io_error()->kind(), ErrorKind::IsADirectory);
  EXPECT_EQ(id.error().debug(), "Io(" + id.error().io_error()->debug() + ")");
  // A read error says nothing about the content, so the entry is neither moved aside nor replaced,
  // unlike a malformed file.
  EXPECT_TRUE(ops.renames.empty());
  EXPECT_TRUE(ops.links.empty());
  // No lock file appears either: the load gave up before it reached the writing step.
  EXPECT_EQ(testing::names_in(paths.settings_dir), (std::vector<std::string>{"install-id"}));
}

TEST(InstallId, FolderCreationFailureIsAPathsError) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  ScriptedFsOps ops;
  // Fails every folder creation, whoever runs the test.
  ops.on_make_dir = [](const std::filesystem::path&) { return IoError::from_os(EACCES); };
  auto id = load_or_create_install_id(paths, ops);
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().kind(), InstallIdError::Kind::Paths);
  // A search limited to position 0 works as a "starts with" check, leaving the system's error text
  // open.
  EXPECT_EQ(id.error().debug().rfind("Paths(Io(", 0), 0u) << id.error().debug();
}

TEST(InstallId, ProcessesStartingTogetherAgreeOnOneIdentifier) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  constexpr int kProcesses = 8;
  // The gate pipe holds the children back until all have been forked; the answers pipe collects
  // their identifiers.
  int gate[2], answers[2];
  ASSERT_EQ(::pipe(gate), 0);
  ASSERT_EQ(::pipe(answers), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      char go;
      // Each child takes one byte. The exit codes tell failures apart: 2 for the gate, 1 for the
      // load and 3 for a short write.
      if (::read(gate[0], &go, 1) != 1) ::_exit(2);
      auto id = load_or_create_install_id(paths);
      if (!id) ::_exit(1);
      // 36 bytes: one write below PIPE_BUF is never interleaved with another.
      const std::string text = id->text();
      ::_exit(::write(answers[1], text.data(), text.size()) == 36 ? 0 : 3);
    }
    children.push_back(pid);
  }
  // One byte per child, written at once, so that they start as close together as possible.
  const std::string go(kProcesses, 'g');
  ASSERT_EQ(::write(gate[1], go.data(), go.size()), kProcesses);
  // Nobody reads the answers yet, but 8 times 36 is 288 bytes, which fits in the pipe, so no child
  // blocks while writing.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(answers[1]);
  // One byte more than the expected 288, so that surplus output would show up in the count.
  std::string all(kProcesses * 36 + 1, '\0');
  std::size_t got = 0;
  // Ends at end of file, which comes because the children have exited and the parent has closed
  // its own writing end.
  for (ssize_t n; (n = ::read(answers[0], all.data() + got, all.size() - got)) > 0;) got += static_cast<std::size_t>(n);
  ::close(answers[0]);
  ::close(gate[0]);
  ::close(gate[1]);
  ASSERT_EQ(got, static_cast<std::size_t>(kProcesses * 36));

  std::set<std::string> distinct;
  // Cuts the answers into pieces of 36 characters; equal ones collapse into a single entry of the
  // set.
  for (int i = 0; i < kProcesses; ++i) distinct.insert(all.substr(static_cast<std::size_t>(i) * 36, 36));
  ASSERT_EQ(distinct.size(), 1u);
  // Every writer makes its own random identifier, so one answer for all means one write.
  EXPECT_EQ(testing::read_file(paths.settings_dir / "install-id"), *distinct.begin());
  // Losing the race leaves no trace: there is no temporary file and nothing was set aside.
  EXPECT_EQ(testing::names_in(paths.settings_dir), (std::vector<std::string>{"install-id", "install-id.lock"}));
}

}  // namespace
}  // namespace platform

/*
 * Runs set_aside on real files in a scratch folder and checks that an unusable file is kept under
 * a free ".malformed" name before a replacement takes its place. A lock on the file comes first,
 * and set_aside learns the path from that lock. Scripted failures of link, open, write, sync and
 * rename then show what is left on disk at each stage. Across the failures checked here, the
 * original content stays under its own name and can still be read.
 */
#include "platform/set_aside.hpp"

#include <gtest/gtest.h>

#include "captured_log.hpp"
#include "platform/log.hpp"
#include "scratch_dir.hpp"
#include "scripted_fs_ops.hpp"

namespace platform::malformed {
namespace {

using platform::testing::ScratchDir;
using platform::testing::ScriptedFsOps;
namespace t = platform::testing;

// value() throws if the lock can't be taken, which fails the test at once. The caller must keep
// the returned lock alive while it calls set_aside.
FileLock lock_of(const std::filesystem::path& file) { return std::move(lock_file(file).value()); }

TEST(SetAside, KeepsTheContentAsideWritesTheReplacementAndWarns) {
  ScratchDir scratch;
  const auto file = scratch / "settings.json";
  t::write_file(file, "{\"broken\":");
  // Taken beforehand, because afterwards the original name belongs to the replacement.
  const auto original_inode = t::inode_of(file);
  t::CapturedLog log;
  const auto lock = lock_of(file);

  const auto aside = set_aside(lock, "expected value at line 1 column 11", "{}\n");
  ASSERT_TRUE(aside.has_value()) << aside.error().text();
  EXPECT_EQ(*aside, scratch / "settings.json.malformed");
  EXPECT_EQ(t::read_file(*aside), "{\"broken\":");
  EXPECT_EQ(t::inode_of(*aside), original_inode);  // a hard link, not a copy
  EXPECT_EQ(t::read_file(file), "{}\n");
  // The full listing also shows that no temporary file stays behind; the ".lock" file does stay.
  EXPECT_EQ(t::names_in(scratch.path()),
            (std::vector<std::string>{"settings.json", "settings.json.lock", "settings.json.malformed"}));

  ASSERT_EQ(log.events.size(), 1u);
  const auto& event = log.events[0];
  EXPECT_EQ(event.level, log::Level::Warn);
  EXPECT_EQ(event.target, "quillmoor_platform::malformed");
  EXPECT_EQ(event.message, "a file Corvane couldn't use was set aside and rebuilt");
  // Compared as a vector, so the order of the fields counts as well as their content.
  EXPECT_EQ(event.fields, (std::vector<std::pair<std::string, std::string>>{
                              {"file", file.string()},
                              {"aside", (scratch / "settings.json.malformed").string()},
                              {"problem", "expected value at line 1 column 11"}}));
}

// Numbering starts at 1, but the first name carries no number; the suffix begins with "-2".
TEST(SetAside, CandidateNames) {
  EXPECT_EQ(aside_candidate("/c/install-id", 1), "/c/install-id.malformed");
  EXPECT_EQ(aside_candidate("/c/install-id", 2), "/c/install-id.malformed-2");
  EXPECT_EQ(aside_candidate("/c/install-id", 1000), "/c/install-id.malformed-1000");
}

// Each case lists the occupied numbers and the one that must be chosen, which is the lowest free
// number and not the one after the highest: with 1, 3 and 4 taken it is 2.
struct NamingCase {
  const char* label;
  std::vector<int> taken;  // candidate numbers that exist already
  int expected;
};

std::vector<NamingCase> naming_cases() {
  // Leaves 1000 as the single free number, the last one that is tried.
  std::vector<int> up_to_999;
  for (int n = 1; n <= 999; ++n) up_to_999.push_back(n);
  return {
      {"first", {}, 1},
      {"after the first", {1}, 2},
      {"after two", {1, 2}, 3},
      {"a gap is filled first", {1, 3, 4}, 2},
      {"the plain name is filled first", {2}, 1},
      {"the last name", up_to_999, 1000},
  };
}

// Every older file gets its own text, so an overwritten or swapped one can be recognised later.
void take(const std::filesystem::path& file, const std::vector<int>& numbers) {
  for (int n : numbers) t::write_file(aside_candidate(file, n), "older " + std::to_string(n));
}

// Runs each naming case twice, because a hard link and the copy that replaces it must choose the
// same name.
TEST(SetAside, TakesTheFirstFreeNameByLinkOrByCopy) {
  for (bool links_work : {true, false}) {
    for (const auto& c : naming_cases()) {
      SCOPED_TRACE(std::string(c.label) + (links_work ? " (link)" : " (copy)"));
      ScratchDir scratch;
      const auto file = scratch / "install-id";
      t::write_file(file, "not-a-uuid\n");
      take(file, c.taken);
      ScriptedFsOps ops;
      if (!links_work) {
        // Refusing every link with EPERM, as some file systems do, forces the copy.
        ops.on_link = [](const auto&, const auto&) { return IoError::from_os(EPERM); };
      }
      const auto lock = lock_of(file);
      const auto aside = set_aside(lock, "bad", "0f8e6a3c-2b1d-4e5f-9a7b-6c5d4e3f2a1b", ops);
      ASSERT_TRUE(aside.has_value()) << aside.error().text();
      EXPECT_EQ(*aside, aside_candidate(file, c.expected));
      EXPECT_EQ(t::read_file(*aside), "not-a-uuid\n");
      EXPECT_EQ(t::read_file(file), "0f8e6a3c-2b1d-4e5f-9a7b-6c5d4e3f2a1b");
      for (int n : c.taken) EXPECT_EQ(t::read_file(aside_candidate(file, n)), "older " + std::to_string(n));
      // Checked for copies only. A hard link shares the inode and so the permissions of the
      // original, which depend on the umask of the test run.
      if (!links_work) {
        EXPECT_EQ(t::mode_of(*aside), 0600u);
      }
      // The file, its lock, the older copies and exactly one new one.
      EXPECT_EQ(t::names_in(scratch.path()).size(), c.taken.size() + 3);
    }
  }
}

TEST(SetAside, FailsWhenAllThousandNamesAreTaken) {
  ScratchDir scratch;
  const auto file = scratch / "settings.json";
  t::write_file(file, "junk");
  std::vector<int> all;
  // Includes 1000, one more than the naming case that still succeeds.
  for (int n = 1; n <= 1000; ++n) all.push_back(n);
  take(file, all);
  t::CapturedLog log;
  // No hooks are set; this one serves only to count the link attempts.
  ScriptedFsOps ops;
  const auto lock = lock_of(file);
  const auto aside = set_aside(lock, "bad", "{}", ops);
  ASSERT_FALSE(aside.has_value());
  EXPECT_EQ(aside.error().kind(), ErrorKind::AlreadyExists);
  EXPECT_EQ(aside.error().text(),
            "it can\u2019t be used, and keeping it aside failed: too many files set aside beside " + file.string());
  // Every candidate was tried once, in order up to the last, before giving up.
  EXPECT_EQ(ops.links.size(), 1000u);
  EXPECT_EQ(ops.links.back(), scratch / "settings.json.malformed-1000");
  EXPECT_EQ(t::read_file(file), "junk");
  EXPECT_TRUE(log.events.empty());
}

TEST(SetAside, FailuresAreReportedWithTheirCauseAndNothingIsLogged) {
  struct Case {
    const char* label;
    std::function<void(ScriptedFsOps&)> fault;
    ErrorKind kind;
    std::string text;
    // Whether the ".malformed" name exists after the failure. It doesn't if the copy never got to
    // read the file, but it does once the copy was written or the link was made.
    bool aside_kept;
  };
  const Case cases[] = {
      {"copy cannot read the file",
       [](ScriptedFsOps& ops) {
         ops.on_link = [](const auto&, const auto&) { return IoError::from_os(EPERM); };
         ops.on_open = [](const std::filesystem::path&, OpenMode mode) -> std::optional<IoError> {
           // Only opening for reading is refused, so the failure belongs to the copy's source and
           // the expected text blames keeping it aside.
           if (mode == OpenMode::Read) return IoError::from_os(EACCES);
           return std::nullopt;
         };
       },
       ErrorKind::PermissionDenied,
       "it can\u2019t be used, and keeping it aside failed: Permission denied (os error 13)",
       false},
      {"copy cannot be flushed",
       [](ScriptedFsOps& ops) {
         ops.on_link = [](const auto&, const auto&) { return IoError::from_os(EPERM); };
         // Sync fails after the copy has its content, so the file remains even though the step is
         // reported as failed.
         ops.on_sync = [](FileHandle) { return IoError::from_os(EIO); };
       },
       ErrorKind::Uncategorized,
       "it can\u2019t be used, and keeping it aside failed: Input/output error (os error 5)",
       true},
      {"replacement cannot be renamed into place",
       [](ScriptedFsOps& ops) {
         // Links still work here, so the content is already aside when the rename fails. The link
         // only added a second name, which is why the original can still be read under the first.
         ops.on_rename = [](const auto&, const auto&) { return IoError::from_os(EXDEV); };
       },
       ErrorKind::CrossesDevices,
       "it can\u2019t be used, and replacing it failed: Invalid cross-device link (os error 18)",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    const auto file = scratch / "settings.json";
    t::write_file(file, "junk");
    t::CapturedLog log;
    ScriptedFsOps ops;
    c.fault(ops);
    // The lock is taken without the scripted operations, so the faults reach set_aside alone.
    const auto lock = lock_of(file);
    const auto aside = set_aside(lock, "bad", "{}", ops);
    ASSERT_FALSE(aside.has_value());
    EXPECT_EQ(aside.error().kind(), c.kind);
    EXPECT_EQ(aside.error().text(), c.text);
    EXPECT_EQ(t::read_file(file), "junk");
    EXPECT_EQ(std::filesystem::exists(scratch / "settings.json.malformed"), c.aside_kept);
    EXPECT_TRUE(log.events.empty());
  }
}

// A failed copy is not cleaned up and keeps its name occupied, so the next call must move on
// instead of trusting or overwriting it.
TEST(SetAside, APartialCopyLeftBehindIsSkippedNextTime) {
  ScratchDir scratch;
  const auto file = scratch / "settings.json";
  t::write_file(file, "junk");
  ScriptedFsOps failing;
  failing.on_link = [](const auto&, const auto&) { return IoError::from_os(EPERM); };
  // The target has been created by the time its first write fails, which leaves the first name
  // taken.
  failing.on_write = [](FileHandle) { return IoError::from_os(ENOSPC); };
  const auto lock = lock_of(file);
  ASSERT_FALSE(set_aside(lock, "bad", "{}", failing).has_value());
  ASSERT_TRUE(std::filesystem::exists(scratch / "settings.json.malformed"));

  // The same lock serves for the second call, now with the real operations. The first name is
  // occupied, so the content goes to "-2".
  const auto aside = set_aside(lock, "bad", "{}");
  ASSERT_TRUE(aside.has_value());
  EXPECT_EQ(*aside, scratch / "settings.json.malformed-2");
  EXPECT_EQ(t::read_file(*aside), "junk");
  EXPECT_EQ(t::read_file(file), "{}");
}

}  // namespace
}  // namespace platform::malformed

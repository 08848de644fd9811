/*
 * Checks the host's openers: which text counts as the root of a removable drive, which settings
 * addresses pass, how a mount table is read, and when a folder is handed to xdg-open. The first
 * three groups feed plain values to one function and compare the answers. The path tests share a
 * fixture that builds a real folder tree under /tmp and describes it in a made-up mount table, so
 * tree and table have to agree. Its start function only notes the command, so a test can tell what
 * would have been run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host_ipc/openers.hpp"

namespace host_ipc {
namespace {

namespace fs = std::filesystem;

TEST(RemovableDriveLetter, DriveRootsOtherThanTheSystemDrive) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> system_drive;
    std::optional<char> letter;
  };
  const Case cases[] = {
      {"E:\\", "C:", 'E'},
      {"\\\\?\\E:\\", "C:", 'E'},
      {"e:\\", "C:", 'e'},  // the case it was written in
      {"E:", "C:", 'E'},
      {"C:\\", "C:", std::nullopt},
      {"c:", "C:", std::nullopt},
      {"\\\\?\\C:\\", "C:", std::nullopt},
      {"C:\\", std::nullopt, std::nullopt},  // unset means C:
      {"c:\\", std::nullopt, std::nullopt},
      {"D:\\", "d:\\Windows", std::nullopt},  // the system drive text begins with the letter
      {"C:\\", "", 'C'},                     // empty refuses nothing
      {"E:\\Photos", "C:", std::nullopt},
      {"E:/", "C:", std::nullopt},
      {"\\\\server\\share", "C:", std::nullopt},
      {"", "C:", std::nullopt},
      {"\\\\?\\", "C:", std::nullopt},
      {"1:\\", "C:", std::nullopt},
      {"E\\", "C:", std::nullopt},
      {"E:\\\\", "C:", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(removable_drive_letter(c.path, c.system_drive), c.letter) << c.path;
}

TEST(SettingsUrl, GuardsInOrderWithTheWholeAddress) {
  struct Case {
    std::string url;
    std::string error;
  };
  const std::string meta = "refusing to open settings URL with shell metacharacters: ";
  const std::string other = "refusing to open non-settings URL: ";
  // An address that clears both guards still ends in an error here, so this text is the sign that
  // neither guard refused it.
  const std::string passed = "open settings URL: " + std::string(kNoSettingsOpener);
  const Case cases[] = {
      {"ms-settings:bluetooth", passed},
      {"x-apple.systempreferences:com.apple.BluetoothSettings", passed},
      {"ms-settings:privacy accessibility", passed},  // spaces are allowed
      {"MS-SETTINGS:bluetooth", other + "MS-SETTINGS:bluetooth"},
      {"https://example.com", other + "https://example.com"},
      {"", other},
      {"ms-settings:bluetooth&calc", meta + "ms-settings:bluetooth&calc"},
      {"ms-settings:%PATH%", meta + "ms-settings:%PATH%"},
      {"https://a&b", other + "https://a&b"},  // the scheme is checked first
  };
  for (const auto& c : cases) {
    auto r = open_settings_url(c.url);
    // Has to stop the test on an unexpected success, since reading error() from a result that
    // holds a value is undefined.
    ASSERT_FALSE(r.has_value()) << c.url;
    EXPECT_EQ(r.error(), c.error);
  }
  // The explicit length 16 keeps the null character in the middle of the set. Without it the view
  // would end after the first ten characters, and the null and $%;() would go untested.
  for (char m : std::string_view{"&|^<>\"'`\n\r\0$%;()", 16}) {
    std::string url = std::string("ms-settings:a") + m + "b";
    // Printed as a number because some of these characters are line breaks or the null character.
    EXPECT_EQ(check_settings_url(url).error(), meta + url) << int(m);
  }
  // Acceptance shows up as a success only in the check itself, since opening answers an error even
  // for a good address.
  EXPECT_TRUE(check_settings_url("ms-settings:easeofaccess-keyboard").has_value());
}

// The tags before the lone "-" vary from none to two, so the source has to be found from the dash:
// in the second line it is the second field after it, /dev/sdb1. The octal escapes \040 and \134
// become a space and a backslash. A malformed line is dropped without ending the parse, as the
// line after it still appears.
TEST(Mountinfo, FieldsEscapesAndOptionalTags) {
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /media/me/MY\\040STICK rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
      "41 22 0:5 / /run rw - tmpfs tmpfs rw\n"
      "broken line\n"
      "42 22 8:33 / /mnt/back\\134slash rw - vfat /dev/sdc1 rw\n";
  EXPECT_EQ(parse_mountinfo(table),
            (std::vector<Mount>{{"/", "/dev/sda1"},
                                {"/media/me/MY STICK", "/dev/sdb1"},
                                {"/run", "tmpfs"},
                                {"/mnt/back\\slash", "/dev/sdc1"}}));
}

class OpenPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the generated name over the X characters.
    char pattern[] = "/tmp/corvane-open-path-XXXXXX";
    // Resolved at once, so that the expected paths still match resolved ones when /tmp is itself a
    // link.
    root_ = fs::canonical(mkdtemp(pattern));
    fs::create_directories(root_ / "MY STICK" / "Photos");
    fs::create_directories(root_ / "home" / "me");
    fs::create_directories(root_ / "plain");
    fs::create_directories(root_ / "ram");
    std::ofstream(root_ / "image.bin") << "x";
    fs::create_directory_symlink(root_ / "MY STICK", root_ / "to-stick");
    fs::create_directory_symlink(root_ / "plain", root_ / "to-plain");
    // Spaces separate the fields of the table, so "MY STICK" has to be written as "MY\040STICK".
    // The loop ends because the replacement holds no space.
    auto esc = [](std::string p) {
      for (std::size_t at; (at = p.find(' ')) != std::string::npos;) p.replace(at, 1, "\\040");
      return p;
    };
    auto line = [&](int id, const fs::path& point, std::string_view source) {
      return std::to_string(id) + " 1 8:1 / " + esc(point.string()) + " rw shared:1 - vfat " +
             std::string(source) + " rw\n";
    };
    // "plain" and "Photos" exist on disk but are not listed, while "gone" is listed but never
    // created. The refusal tests depend on these differences.
    table_ = line(1, "/", "/dev/sda1") + line(2, root_ / "home", "/dev/sda2") +
             line(3, root_ / "MY STICK", "/dev/sdb1") + line(4, root_ / "image.bin", "/dev/sdb2") +
             line(5, root_ / "to-stick", "/dev/sdb3") + line(6, root_ / "to-plain", "/dev/sdb4") +
             line(7, root_ / "ram", "tmpfs") + line(8, root_ / "gone", "/dev/sdb5");
    // Filled by position: the mount table, the home folder, the start function. Both lambdas read
    // the fixture when called, so a test can change table_ or spawn_error_ after SetUp.
    services_ = {[this]() -> std::expected<std::string, std::string> { return table_; },
                 (root_ / "home" / "me").string(),
                 [this](const std::vector<std::string>& argv) -> std::expected<void, std::string> {
                   // Noted before the failure is returned, so started_ holds failed attempts too.
                   started_.push_back(argv);
                   if (spawn_error_) return std::unexpected(*spawn_error_);
                   return {};
                 }};
  }
  // Removes the two links themselves and does not follow them.
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  std::string table_;
  OpenPathServices services_;
  std::vector<std::vector<std::string>> started_;
  // Unset means that starts succeed.
  std::optional<std::string> spawn_error_;
};

TEST_F(OpenPath, OpensADriveRootWithXdgOpenOnly) {
  auto stick = (root_ / "MY STICK").string();
  ASSERT_TRUE(open_path(stick, services_).has_value());
  ASSERT_TRUE(open_path(stick + "/", services_).has_value());
  // A mount point that is a link to another drive's root opens the root it leads to.
  ASSERT_TRUE(open_path((root_ / "to-stick").string(), services_).has_value());
  // The trailing slash is gone and the link is resolved, so three spellings lead to the same
  // argument.
  EXPECT_EQ(started_, (std::vector<std::vector<std::string>>{
                          {"xdg-open", stick}, {"xdg-open", stick}, {"xdg-open", stick}}));
}

// The text tells which check refused. "image.bin" and "gone" are both in the table, so they get
// past the question of the mount and fail on what the disk holds; "plain" is a real folder and
// fails for want of an entry. "home" is refused because the home folder, home/me, lies on that
// mount.
TEST_F(OpenPath, RefusalsInTheirOrderStartNothing) {
  const std::string outside(kOutsideRemovable);
  struct Case {
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {root_ / "MY STICK" / "Photos", outside},  // below a mount
      {"/", outside},
      {root_ / "home", outside},  // the home folder's mount
      {root_ / "ram", outside},   // not a device
      {root_ / "plain", outside},
      {"MY STICK", outside},  // relative
      {"", outside},
      {root_ / "image.bin", std::string(kNotDirectory)},
      {root_ / "gone", "path not accessible: No such file or directory"},
      {root_ / "to-plain", outside},  // a listed link that resolves off the drive
  };
  for (const auto& c : cases) {
    auto r = open_path(c.path.string(), services_);
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error(), c.error) << c.path;
  }
  // One check covers the whole loop, as nothing clears started_ between cases.
  EXPECT_TRUE(started_.empty());
}

TEST_F(OpenPath, StartFailureAndUnreadableTable) {
  spawn_error_ = "cannot start xdg-open: No such file or directory";
  EXPECT_EQ(open_path((root_ / "MY STICK").string(), services_).error(),
            "open path: cannot start xdg-open: No such file or directory");
  // spawn_error_ is still set, so an attempted start would have answered with the xdg-open text.
  // Getting the outside text shows that an unreadable table is treated like one without the drive,
  // and its own error "denied" is not passed on.
  services_.mounts = []() -> std::expected<std::string, std::string> {
    return std::unexpected(std::string("denied"));
  };
  EXPECT_EQ(open_path((root_ / "MY STICK").string(), services_).error(), std::string(kOutsideRemovable));
}

}  // namespace
}  // namespace host_ipc

/*
 * Checks how a desktop program finds its own links among its arguments, registers itself for a URL
 * scheme, and starts itself or another program. The registration tests work on real files: each
 * builds a small tree in a TempDir, hands register_url_scheme a data and a config folder inside
 * it, and then looks at what is left on disk. The link and relaunch tests touch no files, while
 * the spawner test starts a real process and waits for the file it makes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/plugins/desktop.hpp"

namespace shell::plugins {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The name depends only on the process id, so tests in one process reuse the same path one after
// another. Two of these alive at once would share a folder, and the first to go would delete the
// other's files.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("desktop-test-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

TEST(SchemeLinks, PicksTheProgramsOwnLinksInOrder) {
  const std::vector<std::string> schemes{"quillmoor-corvane"};
  // The scheme is matched without regard to case, yet a link comes back as it was typed. A longer
  // scheme that merely begins with the same letters is dropped, and so is the bare scheme name
  // with no "://" after it.
  EXPECT_EQ(scheme_links({"/usr/bin/corvane", "quillmoor-corvane://typing-test", "--flag",
                          "QUILLMOOR-CORVANE://auth/callback?code=1", "https://x.example/",
                          "quillmoor-corvanex://no", "quillmoor-corvane"},
                         schemes),
            (std::vector<std::string>{"quillmoor-corvane://typing-test",
                                      "QUILLMOOR-CORVANE://auth/callback?code=1"}));
  EXPECT_TRUE(scheme_links({"/usr/bin/corvane"}, schemes).empty());
}

TEST(SchemeRegistration, DesktopEntryAndDefaultHandlerKeepingOtherLines) {
  TempDir dir;
  auto data = dir.path / "data";
  auto config = dir.path / "config";
  fs::create_directories(config);
  {
    std::ofstream(config / "mimeapps.list")
        << "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
           "x-scheme-handler/quillmoor-corvane=old.desktop\ntext/html=firefox.desktop\n";
  }
  ASSERT_TRUE(register_url_scheme("quillmoor-corvane", "/opt/Quill Corvane/bin/corvane",
                                  data, config, "com.pembertal.quillmoor-corvane"));
  EXPECT_EQ(read(data / "applications" / "quillmoor-corvane-handler.desktop"),
            "[Desktop Entry]\nType=Application\nName=Quillmoor Corvane\n"
            "Exec=\"/opt/Quill Corvane/bin/corvane\" %u\nTerminal=false\nNoDisplay=true\n"
            "MimeType=x-scheme-handler/quillmoor-corvane;\n"
            "StartupWMClass=com.pembertal.quillmoor-corvane\n");
  // The old handler's line is replaced where it stood, so the section keeps its order and the
  // other associations survive.
  EXPECT_EQ(read(config / "mimeapps.list"),
            "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
            "x-scheme-handler/quillmoor-corvane=quillmoor-corvane-handler.desktop\n"
            "text/html=firefox.desktop\n");
}

TEST(SchemeRegistration, NewListAndAPathThatNeedsEscapes) {
  TempDir dir;
  ASSERT_TRUE(register_url_scheme("quillmoor-corvane", R"(/tmp/a"b$c\d%e)", dir.path / "d",
                                  dir.path / "c"));
  auto entry = read(dir.path / "d" / "applications" / "quillmoor-corvane-handler.desktop");
  // Two layers of escaping add up here. Quoting puts a backslash before the quote, the dollar sign
  // and the backslash, and the entry file's own string rules then double every backslash: a quote
  // ends up behind two backslashes, and one backslash becomes four. A percent sign is doubled so
  // that it is not read as a field code like %u.
  EXPECT_NE(entry.find(R"(Exec="/tmp/a\\"b\\$c\\\\d%%e" %u)"), std::string::npos) << entry;
  EXPECT_EQ(read(dir.path / "c" / "mimeapps.list"),
            "[Default Applications]\n"
            "x-scheme-handler/quillmoor-corvane=quillmoor-corvane-handler.desktop\n");
}

TEST(SchemeRegistration, AListLinkedIntoPlaceIsWrittenThroughAndKeepsItsMode) {
  TempDir dir;
  auto config = dir.path / "config";
  auto kept = dir.path / "dotfiles" / "mimeapps.list";
  fs::create_directories(config);
  fs::create_directories(kept.parent_path());
  { std::ofstream(kept) << "[Default Applications]\ntext/html=firefox.desktop\n"; }
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // The target is relative to the folder holding the link, so it leads from config up to dir.path
  // and down into dotfiles.
  fs::create_symlink("../dotfiles/mimeapps.list", config / "mimeapps.list");
  ASSERT_TRUE(register_url_scheme("quillmoor-corvane", "/usr/bin/corvane", dir.path / "data", config));
  EXPECT_TRUE(fs::is_symlink(config / "mimeapps.list"));
  EXPECT_EQ(read(kept),
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/quillmoor-corvane=quillmoor-corvane-handler.desktop\n");
  EXPECT_EQ(fs::status(kept).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(read(config / "mimeapps.list"), read(kept));
}

TEST(SchemeRegistration, AnUnreadableListIsLeftAsItWas) {
  TempDir dir;
  auto config = dir.path / "config";
  auto list = config / "mimeapps.list";
  // A folder in the list's place cannot be read by anyone.
  fs::create_directories(list / "kept");
  auto registered = register_url_scheme("quillmoor-corvane", "/usr/bin/corvane", dir.path / "data",
                                        config);
  ASSERT_FALSE(registered);
  EXPECT_TRUE(registered.error().starts_with(list.string() + ": ")) << registered.error();
  EXPECT_TRUE(fs::is_directory(list / "kept"));

  if (::geteuid() == 0) return;  // the super-user reads every file
  fs::remove_all(list);
  { std::ofstream(list) << "[Default Applications]\ntext/html=firefox.desktop\n"; }
  fs::permissions(list, fs::perms::none);
  registered = register_url_scheme("quillmoor-corvane", "/usr/bin/corvane", dir.path / "data",
                                   config);
  // Access has to come back before the checks, since the last one reads the list again.
  fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_FALSE(registered);
  EXPECT_TRUE(registered.error().starts_with(list.string() + ": ")) << registered.error();
  EXPECT_EQ(read(list), "[Default Applications]\ntext/html=firefox.desktop\n");
}

// Linux adds " (deleted)" to the target of /proc/self/exe once the running file has been unlinked,
// as happens when a new copy takes its place. An empty link falls back to /proc/self/exe itself.
TEST(Relaunch, StartsTheProgramNowAtThePathNotTheRunningCopy) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/Quillmoor Corvane/corvane", "/opt/Quillmoor Corvane/corvane"},
      {"/opt/Quillmoor Corvane/corvane (deleted)", "/opt/Quillmoor Corvane/corvane"},
      {"", "/proc/self/exe"},
  };
  for (const auto& [link, program] : cases) EXPECT_EQ(program_on_disk(link), program) << link;
}

TEST(Spawner, StartsWithoutAShellAndReportsAMissingProgram) {
  TempDir dir;
  auto marker = dir.path / "ran; touch injected";
  auto spawn = system_spawner();
  // The argument reaches the program as one word: a shell would have run the second command.
  ASSERT_TRUE(spawn({"touch", marker.string()}));
  // A successful spawn does not mean that the program has finished, so this polls for up to 200
  // times 10 ms, about two seconds.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) ::usleep(10000);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
  auto missing = spawn({"corvane-no-such-program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot start corvane-no-such-program: No such file or directory");
}

}  // namespace
}  // namespace shell::plugins

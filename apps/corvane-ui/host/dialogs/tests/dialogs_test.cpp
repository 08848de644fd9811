/*
 * Exercises the dialog rules with a scripted chooser in place of a real one, and with real files
 * in a temporary directory. A typical test sets the next choice, calls `choose`, then checks which
 * writes `write_chosen` lets through and what reaches the disk. The last test uses its own
 * chooser, which calls back into the object to provoke a second dialog.
 */
#include "host_dialogs/dialogs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace host_dialogs {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-dialogs-XXXXXX";
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array;
    // each test gets a directory of its own.
    root_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A chooser that answers the next scripted choice and keeps each request.
  Chooser scripted() {
    // Captures `this`, so a `next_` set after the chooser was handed over still takes effect at
    // the next call.
    return [this](const DialogRequest& request) -> Choice {
      requests_.push_back(request);
      return next_;
    };
  }

  DialogRequest save(std::string window = "main") {
    return {DialogKind::Save, "Export frames", "frames.ndjson", "NDJSON", {"ndjson"}, std::move(window)};
  }

  fs::path root_;
  // Starts as a cancelled dialog: a successful result that holds no path.
  Choice next_ = std::optional<fs::path>();
  std::vector<DialogRequest> requests_;
};

TEST_F(Dialogs, CancelAnswersNullAndGrantsNothing) {
  FileDialogs dialogs(scripted());
  for (auto kind : {DialogKind::Save, DialogKind::OpenFile, DialogKind::Folder}) {
    auto request = save();
    request.kind = kind;
    auto answer = dialogs.choose(request);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->is_null());
  }
  // No grant is stored for the window, so even an empty path is refused; the message then starts
  // with the space that follows the path.
  EXPECT_EQ(dialogs.write_chosen("main", "", "x").error(), " was not chosen in a save dialog");
  ASSERT_EQ(requests_.size(), 3u);
  EXPECT_EQ(requests_[0].suggested_name, "frames.ndjson");
  EXPECT_EQ(requests_[0].extensions, std::vector<std::string>{"ndjson"});
}

TEST_F(Dialogs, TheChosenPathTakesTheTextByteForByteOnce) {
  const auto target = root_ / "frames.ndjson";
  next_ = std::optional<fs::path>(target);
  FileDialogs dialogs(scripted());
  auto answer = dialogs.choose(save());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, target.string());

  // 1 MiB of non-ASCII text, line feeds and a NUL: written unchanged.
  std::string text;
  // One piece is 25 bytes in UTF-8, so the loop stops after 41,944 pieces at 1,048,600 bytes, the
  // first multiple of 25 that is not below 1,048,576.
  const std::string piece = "{\"t\":\"été ✓ 你好\"}\n";
  while (text.size() < (1u << 20)) text += piece;
  // The NUL is built by count because a literal such as "\0\r\n" would be cut off at its first
  // character.
  text += std::string(1, '\0') + "\r\n";
  ASSERT_TRUE(dialogs.write_chosen("main", target.string(), text));
  EXPECT_EQ(read_file(target), text);

  // The choice is spent: a second write is refused and the file keeps the first text.
  EXPECT_EQ(dialogs.write_chosen("main", target.string(), "second").error(),
            target.string() + " was not chosen in a save dialog");
  EXPECT_EQ(read_file(target), text);
}

TEST_F(Dialogs, OnlyThatWindowsSavePathIsWritable) {
  const auto chosen = root_ / "chosen.ndjson";
  const auto other = root_ / "other.ndjson";
  FileDialogs dialogs(scripted());
  // The open and folder dialogs both answer `other`, and neither may grant a write. The save
  // dialog then grants `chosen`, so the cases below meet an existing grant and must fail on the
  // window or the path text.
  next_ = std::optional<fs::path>(other);
  ASSERT_TRUE(dialogs.choose({DialogKind::OpenFile, "Firmware", "", "Firmware image", {"hex", "elf"}, "main"}));
  ASSERT_TRUE(dialogs.choose({DialogKind::Folder, "Folder", "", "", {}, "main"}));
  next_ = std::optional<fs::path>(chosen);
  ASSERT_TRUE(dialogs.choose(save("main")));

  struct Case {
    std::string window;
    std::string path;
  };
  for (const auto& c : std::vector<Case>{
           {"main", other.string()},                   // answered by an open dialog, not a save one
           {"main", (root_ / "chosen.ndjson.").string()},  // near but not the same
           {"main", (root_ / "./chosen.ndjson").string()},  // the same file, spelt otherwise
           {"typing-speed-widget", chosen.string()},    // another window's
       }) {
    EXPECT_EQ(dialogs.write_chosen(c.window, c.path, "x").error(), c.path + " was not chosen in a save dialog");
  }
  EXPECT_FALSE(fs::exists(other));
  EXPECT_FALSE(fs::exists(chosen));
  // The refusals above did not spend the grant, so the exact window and path still get their one
  // write.
  EXPECT_TRUE(dialogs.write_chosen("main", chosen.string(), "kept"));
  EXPECT_EQ(read_file(chosen), "kept");
}

TEST_F(Dialogs, ALaterSaveDialogReplacesTheWindowsEarlierChoice) {
  const auto first = root_ / "first.ndjson";
  const auto second = root_ / "second.ndjson";
  FileDialogs dialogs(scripted());
  next_ = std::optional<fs::path>(first);
  ASSERT_TRUE(dialogs.choose(save()));
  next_ = std::optional<fs::path>(second);
  ASSERT_TRUE(dialogs.choose(save()));
  // Grants are kept by window label, so the second save overwrote the first entry. Refusing
  // `first` leaves the grant for `second` in place for the next line.
  EXPECT_FALSE(dialogs.write_chosen("main", first.string(), "x"));
  EXPECT_TRUE(dialogs.write_chosen("main", second.string(), "x"));
  EXPECT_FALSE(fs::exists(first));
}

TEST_F(Dialogs, WriteAndDialogFailuresCarryTheirTexts) {
  // The "gone" directory is never created, so the choice is granted but the write itself fails,
  // and its text has to come back through `write_chosen`.
  const auto inside_missing = root_ / "gone" / "frames.ndjson";
  next_ = std::optional<fs::path>(inside_missing);
  FileDialogs dialogs(scripted());
  ASSERT_TRUE(dialogs.choose(save()));
  auto failed = dialogs.write_chosen("main", inside_missing.string(), "x");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("No such file or directory"), std::string::npos) << failed.error();

  // An error from the chooser passes through `choose` unchanged, unlike a cancel, which answers
  // null.
  next_ = std::unexpected(std::string("no display"));
  EXPECT_EQ(dialogs.choose(save()).error(), "no display");
}

TEST_F(Dialogs, OneDialogAtATime) {
  // Set after construction, because the chooser has to call the very object it is being passed to.
  FileDialogs* self = nullptr;
  std::string nested;
  FileDialogs dialogs([&](const DialogRequest&) -> Choice {
    // A second request while this one is open is refused at once.
    auto second = self->choose(save());
    // The nested call returns instead of deadlocking because `choose` does not hold its mutex
    // while the chooser runs.
    nested = second ? "answered" : second.error();
    return std::optional<fs::path>();
  });
  self = &dialogs;
  ASSERT_TRUE(dialogs.choose(save()));
  EXPECT_EQ(nested, "another file dialog is already open");
  EXPECT_TRUE(dialogs.choose(save()));  // free again once the first closed
}

}  // namespace
}  // namespace host_dialogs

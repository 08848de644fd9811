/*
 * Exercises the share functions against real files in scratch folders and compares error texts
 * word for word. Writes take a fixed clock, so the file names are known in advance and repeated
 * writes collide on the same second. The folder listings after a write matter as much as its
 * answer: they show that no reservation or partial file stays behind and which cards pruning has
 * left.
 */
#include "host_share/share.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fake_environment.hpp"
#include "platform/user_dirs.hpp"
#include "scratch_dir.hpp"

namespace host_share {
namespace {

namespace fs = std::filesystem;
using platform::testing::FakeEnvironment;
using platform::testing::names_in;
using platform::testing::ScratchDir;
using platform::testing::write_file;

// A PNG signature and four more bytes, in base64.
constexpr std::string_view kPng = "iVBORw0KGgoAAAAA";

// Takes calendar numbers and converts them to the offsets of std::tm: 2026 becomes 126 and March
// becomes 2. The fields left at zero are not read by card_time_text.
std::tm at(int year, int month, int day, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}
// The same second for each call, which forces the numbered names.
const LocalClock kFixed = [] { return at(2026, 3, 3, 14, 5, 9); };

// The cases place faults in each part of the decoder: "TWFuTR-u" in the second quartet, "TWFuT-=="
// in the tail. "T-FuTR==" has both a bad symbol and leftover bits that aren't zero, and the symbol
// must be the one reported.
TEST(ShareDecoder, AcceptsOnlyCanonicalStandardBase64) {
  struct Case {
    std::string_view text;
    std::string answer;  // the bytes as text, or "!" + the error
  } cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWE", "!Invalid padding"},
      {"TQ=", "!Invalid padding"},
      {"TQ", "!Invalid padding"},
      {"T", "!Invalid input length."},
      {"TWFuT", "!Invalid input length."},
      {"TR==", "!Invalid last symbol 82, offset 1."},
      {"TWF=", "!Invalid last symbol 70, offset 2."},
      {"TQ===", "!Invalid symbol 61, offset 2."},
      {"T=Q=", "!Invalid symbol 61, offset 1."},
      {"TW-u", "!Invalid symbol 45, offset 2."},
      {"TW_u", "!Invalid symbol 95, offset 2."},
      {"TW u", "!Invalid symbol 32, offset 2."},
      {"data:image/png;base64,TWFu", "!Invalid symbol 58, offset 4."},
      {"TWFuT-==", "!Invalid symbol 45, offset 5."},
      {"TWFuTR-u", "!Invalid symbol 45, offset 6."},
      {"T-FuTR==", "!Invalid symbol 45, offset 1."},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64(c.text);
    // None of the decoded texts in the table begins with "!", so the mark is unambiguous.
    if (c.answer.starts_with("!")) {
      // ASSERT and not EXPECT, since error() may only be read when the decoding has failed.
      ASSERT_FALSE(decoded) << c.text;
      EXPECT_EQ(decoded.error(), c.answer.substr(1)) << c.text;
    } else {
      ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.answer) << c.text;
    }
  }
}

TEST(ShareDecoder, ReadsBackWhatTheEncoderWrites) {
  // The lengths 0, 1, 2, 3 and 10 cover the empty input, each kind of padding, and whole groups
  // followed by a remainder.
  for (std::string text : {"", "M", "Ma", "Man", "Many hands"}) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(decode_base64(encode_base64(bytes)).value(), bytes) << text;
  }
  // Pins the text itself, as the round trip above only shows that the two functions agree with
  // each other.
  EXPECT_EQ(encode_base64(std::vector<std::uint8_t>{'M', 'a'}), "TWE=");
}

// One "-" per code point, not per byte: the two bytes of "é" and the four of the emoji each give a
// single one, and three Japanese characters give three.
TEST(ShareStem, KeepsAsciiLettersAndDigitsPerCodePoint) {
  EXPECT_EQ(sanitize_stem("typing test"), "typing-test");
  EXPECT_EQ(sanitize_stem("typing-test_2"), "typing-test-2");
  EXPECT_EQ(sanitize_stem("café"), "caf-");
  EXPECT_EQ(sanitize_stem("日本語"), "---");
  EXPECT_EQ(sanitize_stem("a😀b"), "a-b");
  EXPECT_EQ(sanitize_stem("../x"), "---x");
  EXPECT_EQ(sanitize_stem(""), "share");
}

TEST(ShareDestinationArg, TakesTheTwoNamesInEitherForm) {
  using nlohmann::json;
  EXPECT_EQ(parse_share_destination(json("cache")).value(), ShareDestination::Cache);
  EXPECT_EQ(parse_share_destination(json::parse(R"({"downloads":null})")).value(), ShareDestination::Downloads);
  // Names are matched with their case, and the message repeats the name as it was given.
  EXPECT_EQ(parse_share_destination(json("Downloads")).error(), "unknown variant `Downloads`, expected `cache` or `downloads`");
  EXPECT_EQ(parse_share_destination(json::parse(R"({"cache":1})")).error(), "invalid type: number, expected unit variant");
  // The count of keys is judged before the names, so two valid names together are still refused.
  EXPECT_EQ(parse_share_destination(json::parse(R"({"cache":null,"downloads":null})")).error(),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(parse_share_destination(json(3)).error(), "invalid type: number, expected string or map");
}

TEST(ShareWrite, NamesByLocalTimeAndNeverSharesAName) {
  ScratchDir dir;
  // Downloads, so that pruning plays no part here.
  const WriteRequest request{"typing test", std::string(kPng), ShareDestination::Downloads, dir.path()};
  std::vector<std::string> names;
  // value() throws if a write fails, which ends the test at the failing write.
  for (int i = 0; i < 3; ++i) names.push_back(write_share_image(request, kFixed).value().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"typing-test-2026-03-03-140509.png", "typing-test-2026-03-03-140509-2.png",
                                             "typing-test-2026-03-03-140509-3.png"}));
  // Bytes 1 to 3 of the file spell "PNG", so the image has replaced the empty reservation.
  EXPECT_EQ(platform::testing::read_file(dir / names[2]).substr(1, 3), "PNG");
  // A year of three digits is padded to four, the width is_card_name expects.
  EXPECT_EQ(card_time_text(at(987, 12, 31, 0, 0, 7)), "0987-12-31-000007");
}

// All threads use the same stem and second, so they compete for the same names and only the
// exclusive creation keeps them apart.
TEST(ShareWrite, EightAtOnceGiveEightFiles) {
  ScratchDir dir;
  std::vector<std::thread> writers;
  std::vector<std::string> paths(8);
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([&, i] {
      // Each thread writes to its own slot of a vector that already has its full size, so no lock
      // is needed; the slots are read after the joins.
      paths[i] = write_share_image({"card", std::string(kPng), ShareDestination::Downloads, dir.path()}, kFixed).value();
    });
  for (auto& w : writers) w.join();
  // std::unique only finds equal neighbours, hence the sort.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
  // Exactly eight entries also means that no temporary file is left in the folder.
  EXPECT_EQ(names_in(dir.path()).size(), 8u);
}

TEST(ShareWrite, ErrorsLeaveNothingBehind) {
  ScratchDir dir;
  auto write = [&](std::string base64, fs::path folder) {
    return write_share_image({"card", std::move(base64), ShareDestination::Cache, std::move(folder)}, kFixed);
  };
  // The signature's bytes without the final "=", so the decoder refuses the text before the image
  // check.
  EXPECT_EQ(write("iVBORw0KGgo", dir.path()).error(), "card image is not valid base64: Invalid padding");
  EXPECT_EQ(write("/9j/4AAQSkZJRg==", dir.path()).error(), "card image is not a PNG");
  // Decodes to four bytes, the right beginning but shorter than a signature.
  EXPECT_EQ(write("iVBORw==", dir.path()).error(), "card image is not a PNG");
  // A regular file in the place of a parent folder makes create_directories fail, and the error
  // names the folder asked for.
  write_file(dir / "file", "x");
  EXPECT_EQ(write(std::string(kPng), dir / "file" / "share").error(),
            "couldn't create " + (dir / "file" / "share").string() + ": Not a directory");
  // Only the file made by the test remains, so none of the failed writes reserved a name.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"file"});
}

TEST(SharePrune, KeepsTheFiveNewestCardsOfTheStemInTheCacheOnly) {
  ScratchDir dir;
  const fs::path cache = dir / "share";
  const fs::path downloads = dir / "downloads";
  fs::create_directories(cache);
  // Six earlier cards with set times, and neighbours that are not cards of the stem.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // The modification times rise by a minute with the date in the name, all about an hour back, so
  // the card written below is the newest.
  for (int i = 0; i < 6; ++i) {
    const fs::path p = cache / ("typing-test-2026-03-0" + std::to_string(i + 1) + "-120000.png");
    write_file(p, "x");
    fs::last_write_time(p, base + std::chrono::minutes(i));
  }
  // Each differs from a card of the stem in one way: the case of the ending, no time, a shorter
  // stem, or a suffix that isn't a number. They are older than the cards and would be deleted
  // first if they counted.
  for (const char* other : {"typing-test-2026-03-01-120000.PNG", "typing-test-notes.png", "typing-2026-03-01-120000.png",
                            "typing-test-2026-03-01-120000-x.png"}) {
    write_file(cache / other, "x");
    fs::last_write_time(cache / other, base - std::chrono::hours(2));
  }
  // Makes seven cards, so the two oldest, of 03-01 and 03-02, go. The nine names expected below
  // are five cards and four neighbours.
  write_share_image({"typing-test", std::string(kPng), ShareDestination::Cache, cache}, kFixed).value();
  auto names = names_in(cache);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"typing-2026-03-01-120000.png", "typing-test-2026-03-01-120000-x.png",
                                             "typing-test-2026-03-01-120000.PNG", "typing-test-2026-03-03-120000.png",
                                             "typing-test-2026-03-03-140509.png", "typing-test-2026-03-04-120000.png",
                                             "typing-test-2026-03-05-120000.png", "typing-test-2026-03-06-120000.png",
                                             "typing-test-notes.png"}));

  // A stem that is the start of another never counts the other's cards.
  prune_share_cards(cache, "typing", 0);
  // Keeping none of "typing" deletes its single card, nine files become eight, and the
  // "typing-test" cards stay.
  EXPECT_EQ(names_in(cache).size(), 8u);

  // Seven is more than the cache would keep, and all of them stay in Downloads. The folder doesn't
  // exist yet; the first write creates it.
  for (int i = 0; i < 7; ++i) write_share_image({"typing-test", std::string(kPng), ShareDestination::Downloads, downloads}, kFixed).value();
  EXPECT_EQ(names_in(downloads).size(), 7u);
}

// The refused names are a stem that is only the start of the real one, a dash without a number, a
// time of five digits, and a name shorter than the stem.
TEST(ShareCardName, CountsOnlyStemTimeAndNumber) {
  EXPECT_TRUE(is_card_name("typing-test-2026-03-03-140509.png", "typing-test"));
  EXPECT_TRUE(is_card_name("typing-test-2026-03-03-140509-12.png", "typing-test"));
  EXPECT_FALSE(is_card_name("typing-test-2026-03-03-140509.png", "typing"));
  EXPECT_FALSE(is_card_name("typing-test-2026-03-03-140509-.png", "typing-test"));
  EXPECT_FALSE(is_card_name("typing-test-2026-03-03-14050.png", "typing-test"));
  EXPECT_FALSE(is_card_name("..", "typing-test"));
}

TEST(ShareGate, AdmitsOnlyRealCardsOfTheCacheShareFolder) {
  ScratchDir dir;
  const fs::path cache = dir / "cache";
  // A folder with a fitting name, refused because it is not a regular file.
  fs::create_directories(cache / "share" / "folder.png");
  // Has no time in its name and is still admitted: the gate looks at the ending and the kind of
  // file, not at is_card_name.
  write_file(cache / "share" / "typing-test-1.png", "x");
  write_file(cache / "share" / ".png", "x");
  write_file(cache / "share" / "card.PNG", "x");
  write_file(dir / "outside.png", "x");
  // The link's name fits and its target is a regular file, so only the check that doesn't follow
  // links can refuse it.
  fs::create_symlink(dir / "outside.png", cache / "share" / "link.png");
  fs::create_directories(dir / "Downloads");
  write_file(dir / "Downloads" / "only-here.png", "x");

  // The folder in the path doesn't exist; its last component alone decides.
  EXPECT_EQ(resolve_share_card(cache, "/anywhere/else/typing-test-1.png").value(), cache / "share" / "typing-test-1.png");
  for (std::string path : {std::string("/usr/bin/env"), (dir / "Downloads" / "only-here.png").string(), std::string(".."),
                           std::string("/a/.."), std::string(""), std::string("/x/"), (cache / "share" / ".png").string(),
                           std::string("card.PNG"), std::string("folder.png"), std::string("link.png"),
                           std::string("../outside.png")})
    EXPECT_EQ(resolve_share_card(cache, path).error(), "not a share card") << path;
}

TEST(ShareDownloads, ReadsTheDesktopsFolderThenHome) {
  ScratchDir dir;
  // The variables come from the test, so the settings of the desktop it runs on have no influence.
  FakeEnvironment env;
  env.vars["HOME"] = dir.path().string();
  fs::create_directories(dir / ".config");
  // Without a user-dirs file the answer is the home folder itself.
  EXPECT_EQ(platform::user_download_dir(env).value(), dir.path());
  // The comment line is passed over, "$HOME" is replaced, and the accented name comes through
  // unchanged.
  write_file(dir / ".config" / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
  EXPECT_EQ(platform::user_download_dir(env).value(), dir / "Téléchargements");
  fs::create_directories(dir / "cfg");
  write_file(dir / "cfg" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n");
  // Once set, XDG_CONFIG_HOME is read in place of ".config" under the home folder, whose file
  // still exists.
  env.vars["XDG_CONFIG_HOME"] = (dir / "cfg").string();
  EXPECT_EQ(platform::user_download_dir(env).value(), fs::path("/srv/dl"));
  // A relative path and a value without quotes are both refused.
  EXPECT_EQ(platform::xdg_download_dir("XDG_DOWNLOAD_DIR=\"relative\"\nXDG_DOWNLOAD_DIR=Downloads\n", "/h"), std::nullopt);

  FakeEnvironment nobody;
  EXPECT_EQ(platform::user_download_dir(nobody), std::nullopt);
  // With no home folder known, the Downloads destination ends in the cache share folder.
  EXPECT_EQ(share_card_folder(ShareDestination::Downloads, "/c", nobody), fs::path("/c/share"));
  // This environment does have a download folder, and the cache destination ignores it.
  EXPECT_EQ(share_card_folder(ShareDestination::Cache, "/c", env), fs::path("/c/share"));
}

}  // namespace
}  // namespace host_share

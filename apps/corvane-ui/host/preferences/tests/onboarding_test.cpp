/*
 * Checks the wizard flag against real settings files in a scratch folder, comparing whole files
 * byte for byte. That makes both an unwanted rewrite and a lost key visible. The cases cover
 * missing, unchanged, changed and malformed files, and a folder that cannot be created.
 */
#include "host_preferences/onboarding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.hpp"

namespace host_preferences {
namespace {

using platform::testing::ScratchDir;

// Key order, indentation and the absent final newline all count, since files are compared with
// this text exactly.
const std::string kDefaults =
    "{\n"
    "  \"schema_version\": 1,\n"
    "  \"developer_mode\": false,\n"
    "  \"onboarding_complete\": false,\n"
    "  \"hotkeys\": {\n"
    "    \"open_corvane\": \"Ctrl+Alt+C\",\n"
    "    \"timer_toggle\": \"Ctrl+Alt+T\",\n"
    "    \"wordometer_toggle\": \"Ctrl+Alt+W\",\n"
    "    \"focus_toggle_profile\": \"Ctrl+Alt+F\"\n"
    "  },\n"
    "  \"replica_sync\": false\n"
    "}";

std::string completed_defaults() {
  std::string file = kDefaults;
  // 28 is the length of the replaced text: 21 for the quoted key, 2 for the colon and space, 5 for
  // `false`.
  file.replace(file.find("\"onboarding_complete\": false"), 28, "\"onboarding_complete\": true");
  return file;
}

platform::UserPaths paths_in(const ScratchDir& scratch) {
  return {scratch / "config", scratch / "cache", scratch / "cache" / "logs"};
}

struct SetCase {
  const char* label;
  std::optional<std::string> before;  // none: no file
  bool complete;
  std::string after;  // the file's bytes afterwards
};

TEST(Onboarding, SetWritesOnlyOnAChangeOrADroppedLegacyKey) {
  // The odd spacing is deliberate: any rewrite would lay the file out anew, so identical bytes
  // prove that nothing was written.
  const std::string compact_true = R"({"onboarding_complete":true,   "zz": 1})";
  const SetCase cases[] = {
      {"missing file, true", std::nullopt, true, completed_defaults()},
      {"missing file, false", std::nullopt, false, kDefaults},
      {"same value keeps the bytes", compact_true, true, compact_true},
      {"change rewrites, unknown keys kept", compact_true, false, [] {
         std::string f = kDefaults;
         // The text ends in a newline and a brace; inserting two characters before the end puts
         // the unknown key after the last default one.
         f.insert(f.size() - 2, ",\n  \"zz\": 1");
         return f;
       }()},
      {"same value with a legacy key drops it", R"({"onboarding_complete": true, "theme": "dark"})", true,
       completed_defaults()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    const auto paths = paths_in(scratch);
    const auto file = paths.settings_dir / "settings.json";
    if (c.before) {
      std::filesystem::create_directories(paths.settings_dir);
      platform::testing::write_file(file, *c.before);
    }
    auto done = set_onboarding_complete(paths, c.complete);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(platform::testing::read_file(file), c.after);
    EXPECT_EQ(get_onboarding_complete(paths), c.complete);
  }
}

TEST(Onboarding, GetCreatesAMissingFileWithTheDefaults) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  EXPECT_EQ(get_onboarding_complete(paths), false);
  EXPECT_EQ(platform::testing::read_file(paths.settings_dir / "settings.json"), kDefaults);
}

// Set comes first, because get repairs the file and would leave nothing malformed to refuse.
TEST(Onboarding, AMalformedFileIsRefusedBySetAndRebuiltByGet) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  const auto file = paths.settings_dir / "settings.json";
  std::filesystem::create_directories(paths.settings_dir);
  // Valid JSON with a string where a boolean belongs, which counts as malformed too.
  const std::string broken = R"({"onboarding_complete": "yes"})";
  platform::testing::write_file(file, broken);

  EXPECT_EQ(set_onboarding_complete(paths, true),
            std::unexpected<std::string>("settings file is malformed JSON: invalid type: string \"yes\", "
                                         "expected a boolean at line 1 column 25"));
  EXPECT_EQ(platform::testing::read_file(file), broken);
  // The lock file is there but no set-aside copy, so the refusal moved nothing.
  EXPECT_EQ(platform::testing::names_in(paths.settings_dir),
            (std::vector<std::string>{"settings.json", "settings.json.lock"}));

  EXPECT_EQ(get_onboarding_complete(paths), false);
  EXPECT_EQ(platform::testing::read_file(file), kDefaults);
  // The old content survives under the new name, so rebuilding does not lose what the user had.
  EXPECT_EQ(platform::testing::read_file(paths.settings_dir / "settings.json.malformed"), broken);
}

TEST(Onboarding, FoldersThatCannotBeMadeAnswerTheirText) {
  ScratchDir scratch;
  // A plain file takes the folder's name, so creating the settings folder must fail.
  platform::testing::write_file(scratch / "config", "a file where the folder should be");
  auto done = set_onboarding_complete(paths_in(scratch), true);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), (scratch / "config").string() + ": File exists (os error 17)");
}

}  // namespace
}  // namespace host_preferences

/*
 * Checks how the settings file is read, rewritten and protected, comparing whole files byte for
 * byte and errors word for word. One group works on text alone: parse turns bytes into settings
 * plus a flag for dropped legacy keys, and to_json_pretty turns settings back into bytes. The
 * other group runs load, load_or_create and update in a fresh scratch directory, with
 * ScriptedFsOps making a file operation fail or something happen at a set moment. Most expected
 * files are edits of one default text, so a change in key order, indentation or a default value
 * fails several tests at once.
 */
#include "platform/settings.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "captured_log.hpp"
#include "scratch_dir.hpp"
#include "scripted_fs_ops.hpp"

namespace platform::settings {
namespace {

using testing::CapturedLog;
using testing::ScratchDir;
using testing::ScriptedFsOps;

// The exact bytes saved for untouched settings: two-space indentation, this key order and no
// newline after the closing brace. Tests edit copies of it by searching for text, so a searched
// piece must be unique or come first; `: 1,`, for instance, is found at schema_version.
const std::string kDefaultFile =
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

// The default file with the text between "replica_sync": false and the closing brace replaced.
std::string default_file_with_tail(const std::string& tail) {
  std::string file = kDefaultFile;
  // The last two bytes are a line break and the brace, so the tail lands right after `false`. It
  // must therefore start with its own comma and line break to form a valid next member.
  file.insert(file.size() - 2, tail);
  return file;
}

// Only names the locations. A test that needs a file beforehand has to create settings_dir itself,
// and the tests that don't also show that load_or_create and update create the directory.
UserPaths paths_in(const ScratchDir& scratch) {
  return UserPaths{scratch / "config", scratch / "cache", scratch / "cache" / "logs"};
}

std::filesystem::path file_of(const UserPaths& paths) { return paths.settings_dir / "settings.json"; }

TEST(SettingsFile, DefaultsAreWrittenByteForByte) {
  // The serializer is checked alone first, so that a formatting fault can be told apart from a
  // fault in writing the file below.
  auto bytes = to_json_pretty(UserSettings{});
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, kDefaultFile);

  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  auto settings = load_or_create(paths);
  ASSERT_TRUE(settings.has_value()) << settings.error().text();
  EXPECT_EQ(*settings, UserSettings{});
  EXPECT_EQ(testing::read_file(file_of(paths)), kDefaultFile);
  // The lock file stays behind after the call. A third name here would be a leftover of the write.
  EXPECT_EQ(testing::names_in(paths.settings_dir),
            (std::vector<std::string>{"settings.json", "settings.json.lock"}));
}

// One row of the compatibility table. A row with an error stops at the error check, so its
// rewritten and legacy_dropped values are not looked at.
struct Compat {
  const char* label;
  std::string file;
  std::string error;      // the reader's message, or empty when the file loads
  std::string rewritten;  // what a save of the loaded settings writes
  // True just for the row holding `theme` and `typing_test`. Other unknown keys are carried along
  // and leave the flag false.
  bool legacy_dropped = false;
};

TEST(SettingsFile, ReadsOlderNewerAndForeignFilesAsTheyAre) {
  // Missing keys take their defaults, and unknown top-level keys survive while unknown hotkeys
  // don't. Repeating a known key is an error, repeating an unknown one is not, and an alias counts
  // as the same field as its current name. A refused key or value is reported at its first byte:
  // in `{"developer_mode": "yes"}` the key fills columns 2 to 17, so the value is at 20. The lone
  // 0xC3 is in column 8, but the error names column 9, where its continuation byte should be.
  const Compat cases[] = {
      {"empty object", "{}", "", kDefaultFile},
      {"older alias of the wordometer binding",
       R"({"hotkeys": {"wordometer_reset": "Ctrl+Shift+W"}})", "",
       [] {
         std::string f = kDefaultFile;
         // The value arrives under the old alias but is saved under wordometer_toggle, so a save
         // moves the file to the current name.
         f.replace(f.find("Ctrl+Alt+W"), 10, "Ctrl+Shift+W");
         return f;
       }()},
      {"alias and name together", R"({"hotkeys": {"wordometer_reset": "a", "wordometer_toggle": "b"}})",
       "duplicate field `wordometer_toggle` at line 1 column 39", ""},
      {"unknown bindings vanish", R"({"hotkeys": {"open_corvane": "", "mystery": 1}})", "",
       [] {
         std::string f = kDefaultFile;
         // An empty binding is a value of its own and stays an empty string; it doesn't fall back
         // to the default. `mystery` is gone although its value is not even a string.
         f.replace(f.find("Ctrl+Alt+C"), 10, "");
         return f;
       }()},
      {"unknown keys kept in byte order after the known ones",
       R"({"zebra": {"z": [], "a": {}}, "apple": [1, 2.5, "x"], "replica_sync": true})", "",
       [] {
         // Sorting applies to the top level only: `apple` moves ahead of `zebra`, but inside
         // `zebra` the key `z` stays ahead of `a` as it was read. Empty arrays and objects stay on
         // one line.
         std::string f = default_file_with_tail(
             ",\n  \"apple\": [\n    1,\n    2.5,\n    \"x\"\n  ],\n  \"zebra\": {\n    \"z\": [],\n"
             "    \"a\": {}\n  }");
         f.replace(f.find("\"replica_sync\": false"), 21, "\"replica_sync\": true");
         return f;
       }()},
      {"a repeated unknown key keeps its last value", R"({"b": 1, "b": "two"})", "",
       default_file_with_tail(",\n  \"b\": \"two\"")},
      {"legacy keys dropped", R"({"theme": "dark", "typing_test": {}, "keep": null})", "",
       default_file_with_tail(",\n  \"keep\": null"), true},
      {"newer schema kept", R"({"schema_version": 4294967295})", "",
       [] {
         std::string f = kDefaultFile;
         // 4294967295 is the largest 32-bit unsigned value, so this row and the refused 4294967296
         // below mark both sides of the limit. The saved file keeps the number it was read with
         // instead of going back to 1.
         f.replace(f.find(": 1,"), 4, ": 4294967295,");
         return f;
       }()},
      {"repeated known key", "{\"developer_mode\": true,\n\"developer_mode\": false}",
       "duplicate field `developer_mode` at line 2 column 1", ""},
      {"string flag", R"({"developer_mode": "yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 20", ""},
      {"null flag", R"({"replica_sync": null})", "invalid type: null, expected a boolean at line 1 column 18",
       ""},
      {"negative schema", R"({"schema_version": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 20", ""},
      {"fractional schema", R"({"schema_version": 1.5})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 20", ""},
      {"exponent schema", R"({"schema_version": 1e0})",
       "invalid type: floating point `1e0`, expected u32 at line 1 column 20", ""},
      {"null schema", R"({"schema_version": null})", "invalid type: null, expected u32 at line 1 column 20",
       ""},
      {"schema beyond 32 bits", R"({"schema_version": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 20", ""},
      {"null bindings", R"({"hotkeys": null})",
       "invalid type: null, expected struct HotkeyBindings at line 1 column 13", ""},
      {"binding not a string", R"({"hotkeys": {"timer_toggle": 5}})",
       "invalid type: integer `5`, expected a string at line 1 column 30", ""},
      {"not an object", "[]", "invalid type: sequence, expected struct UserSettings at line 1 column 1", ""},
      {"empty file", "", "EOF while parsing a value at line 1 column 0", ""},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1", ""},
      {"trailing text", "{}\n}", "trailing characters at line 2 column 1", ""},
      {"kept string not UTF-8", "{\"x\": \"\xC3\"}", "invalid unicode code point at line 1 column 9", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto loaded = parse(c.file);
    if (!c.error.empty()) {
      ASSERT_FALSE(loaded.has_value());
      EXPECT_EQ(loaded.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    EXPECT_EQ(loaded->legacy_keys_dropped, c.legacy_dropped);
    auto bytes = to_json_pretty(loaded->settings);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, c.rewritten);
    // Reading the saved text again must give equal settings, so one save loses nothing that the
    // first load had kept.
    auto reloaded = parse(*bytes);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->settings, loaded->settings);
  }
}

TEST(SettingsFile, ANewerFileWarnsAtEveryLoadAndSurvivesAnUpdate) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  std::filesystem::create_directories(paths.settings_dir);
  // The schema number comes after an unknown key, so the warning and the kept fields can't depend
  // on the number being read first.
  testing::write_file(file_of(paths), R"({"b": [1, 2], "schema_version": 7})");

  CapturedLog log;
  ASSERT_TRUE(load(paths).has_value());
  auto updated = update(paths, [](UserSettings& s) { s.hotkeys.timer_toggle = "Ctrl+Alt+Y"; });
  ASSERT_TRUE(updated.has_value()) << updated.error().text();

  // One warning comes from load and one from update, which reads the file itself. Both calls see
  // the same schema 7 and the single unknown key `b`, hence identical events.
  ASSERT_EQ(log.events.size(), 2u);
  for (const auto& event : log.events) {
    EXPECT_EQ(event.level, log::Level::Warn);
    EXPECT_EQ(event.target, "quillmoor_platform::settings");
    EXPECT_EQ(event.message,
              "settings.json was written by a newer Corvane; loading it as-is and preserving the fields "
              "this build doesn't know");
    EXPECT_EQ(event.fields, (std::vector<std::pair<std::string, std::string>>{
                                {"file_schema_version", "7"}, {"build_schema_version", "1"}, {"unknown_fields", "1"}}));
  }
  std::string expected = default_file_with_tail(",\n  \"b\": [\n    1,\n    2\n  ]");
  // The update changes one hotkey and leaves the schema number at 7, so a newer build still
  // recognizes its own file.
  expected.replace(expected.find(": 1,"), 4, ": 7,");
  expected.replace(expected.find("Ctrl+Alt+T"), 10, "Ctrl+Alt+Y");
  EXPECT_EQ(testing::read_file(file_of(paths)), expected);
}

TEST(SettingsFile, UpdateWritesOnlyForAChangeOrADroppedLegacyKey) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  std::filesystem::create_directories(paths.settings_dir);
  testing::write_file(file_of(paths), R"({"theme": "dark", "onboarding_complete": true})");

  ScriptedFsOps ops;
  // Renames are used as the count of writes, since a new version of the file is put in place by a
  // rename.
  auto kept = load_or_create(paths, ops);
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->onboarding_complete);
  EXPECT_TRUE(ops.renames.empty()) << "loading alone never rewrites";

  // The callback changes nothing, so the dropped `theme` key alone causes this write. Afterwards
  // the file is clean of it, and the next update without a change has no reason to write.
  auto dropped = update(paths, [](UserSettings&) {}, ops);
  ASSERT_TRUE(dropped.has_value());
  EXPECT_EQ(ops.renames.size(), 1u) << "the legacy key is dropped from the file";
  std::string expected = kDefaultFile;
  expected.replace(expected.find("\"onboarding_complete\": false"), 28, "\"onboarding_complete\": true");
  EXPECT_EQ(testing::read_file(file_of(paths)), expected);

  ASSERT_TRUE(update(paths, [](UserSettings& s) { s.onboarding_complete = true; }, ops).has_value());
  EXPECT_EQ(ops.renames.size(), 1u) << "setting what is already there writes nothing";

  // Unknown fields take part in the comparison too: adding `n` counts as a change although no
  // known setting differs.
  ASSERT_TRUE(update(paths, [](UserSettings& s) { s.unknown_fields["n"] = 1; }, ops).has_value());
  EXPECT_EQ(ops.renames.size(), 2u);
  expected.insert(expected.size() - 2, ",\n  \"n\": 1");
  EXPECT_EQ(testing::read_file(file_of(paths)), expected);
}

TEST(SettingsFile, UpdateStartsFromDefaultsOnlyWhenThereIsNoFile) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  auto created = update(paths, [](UserSettings& s) { s.developer_mode = true; });
  ASSERT_TRUE(created.has_value());
  EXPECT_TRUE(created->developer_mode);
  // This file serves as the reference for the loop below, where a refused update must leave these
  // bytes alone.
  const std::string valid = testing::read_file(file_of(paths));

  struct Unreadable {
    const char* label;
    IoError error;
  };
  const Unreadable cases[] = {
      {"permission", IoError::from_os(EACCES)},
      {"in use", IoError::from_os(EBUSY)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptedFsOps ops;
    // Fails just the read of the settings file. Other opens, such as that of the lock file, go
    // through, so the refusal is tied to the read.
    ops.on_open = [&](const std::filesystem::path& path, OpenMode mode) -> std::optional<IoError> {
      if (path == file_of(paths) && mode == OpenMode::Read) return c.error;
      return std::nullopt;
    };
    auto refused = update(paths, [](UserSettings& s) { s.replica_sync = true; }, ops);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), SettingsError::Kind::Io);
    EXPECT_EQ(refused.error().text(), c.error.text());
    // Treating an unreadable file as missing would replace the user's settings with defaults plus
    // one change. No rename and unchanged bytes rule that out.
    EXPECT_TRUE(ops.renames.empty());
    EXPECT_EQ(testing::read_file(file_of(paths)), valid);
  }

  // A folder where the file should be is an unreadable file, not a missing one.
  ScratchDir other;
  const auto blocked = paths_in(other);
  // create_directories makes the last path component a directory as well, so `settings.json`
  // itself becomes a folder.
  std::filesystem::create_directories(file_of(blocked));
  auto refused = update(blocked, [](UserSettings&) {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), SettingsError::Kind::Io);
  EXPECT_EQ(refused.error().io_error()->kind(), ErrorKind::IsADirectory);
  auto loaded = load_or_create(blocked);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().io_error()->kind(), ErrorKind::IsADirectory);
}

TEST(SettingsFile, AMalformedFileIsSetAsideAtLoadButRefusedByUpdate) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  std::filesystem::create_directories(paths.settings_dir);
  const std::string broken = "{\"developer_mode\": \"yes\"}";
  testing::write_file(file_of(paths), broken);

  // update has a change to store but no valid settings to apply it to, so it gives up and leaves
  // the file for load_or_create to deal with.
  auto refused = update(paths, [](UserSettings& s) { s.hotkeys.open_corvane = "Ctrl+K"; });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), SettingsError::Kind::Json);
  EXPECT_EQ(refused.error().text(),
            "settings file is malformed JSON: invalid type: string \"yes\", expected a boolean at line 1 "
            "column 20");
  EXPECT_EQ(testing::read_file(file_of(paths)), broken);
  // No `settings.json.malformed` yet: setting the file aside is left to the load. The lock file
  // shows that the refused update had already got as far as locking.
  EXPECT_EQ(testing::names_in(paths.settings_dir),
            (std::vector<std::string>{"settings.json", "settings.json.lock"}));

  // Capturing starts after the refused update, so the single event counted below belongs to the
  // load.
  CapturedLog log;
  auto loaded = load_or_create(paths);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  EXPECT_EQ(*loaded, UserSettings{});
  EXPECT_EQ(testing::read_file(file_of(paths)), kDefaultFile);
  EXPECT_EQ(testing::read_file(paths.settings_dir / "settings.json.malformed"), broken);
  ASSERT_EQ(log.events.size(), 1u);
  // The problem field carries the bare reader message, without the `settings file is malformed
  // JSON` prefix that the error text has.
  EXPECT_EQ(log.events[0].fields.back(),
            (std::pair<std::string, std::string>{
                "problem", "invalid type: string \"yes\", expected a boolean at line 1 column 20"}));
}

// What another party does to a malformed file while this loader waits for the lock decides the
// outcome: its repair is kept, its removal gives the defaults, and only a file still broken is
// set aside.
TEST(SettingsFile, LoadOrCreateLooksAgainUnderTheLock) {
  const std::string broken = "{\"developer_mode\": 1}";
  const std::string repaired = "{\"onboarding_complete\": true}";
  struct Case {
    const char* label;
    // Runs from the lock hook, after the file was seen as broken and before it is looked at again.
    std::function<void(const std::filesystem::path&)> meanwhile;
    // May be empty, and calling an empty std::function throws, so the loop tests it first.
    std::function<void(ScriptedFsOps&)> fault;
    std::string result;  // the error's text, or empty when settings are answered
    std::string file;    // the settings file afterwards
    bool aside;
  };
  const Case cases[] = {
      {"repaired meanwhile", [&](const auto& file) { testing::write_file(file, repaired); }, {}, "", repaired,
       false},
      {"removed meanwhile", [](const auto& file) { std::filesystem::remove(file); }, {}, "", kDefaultFile, false},
      {"still broken, and the rebuilt file cannot be put in place", [](const auto&) {},
       [](ScriptedFsOps& ops) {
         // Each rename fails as if it crossed file systems. The broken text must still be in
         // `settings.json` while the set-aside file exists, so setting aside can't be a plain move
         // of the original.
         ops.on_rename = [](const auto&, const auto&) { return IoError::from_os(EXDEV); };
       },
       "it can\u2019t be used, and replacing it failed: Invalid cross-device link (os error 18)", broken, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    const auto paths = paths_in(scratch);
    std::filesystem::create_directories(paths.settings_dir);
    testing::write_file(file_of(paths), broken);
    ScriptedFsOps ops;
    if (c.fault) c.fault(ops);
    // The hook plays the other party at the moment the lock is taken. Returning nullopt lets the
    // locking succeed.
    ops.on_lock = [&](FileHandle) -> std::optional<IoError> {
      c.meanwhile(file_of(paths));
      return std::nullopt;
    };

    CapturedLog log;
    auto loaded = load_or_create(paths, ops);
    if (c.result.empty()) {
      ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
      // Comparing serialized forms lets the compact repaired text match the settings it stands
      // for. The file itself is compared separately and must not have been reformatted.
      EXPECT_EQ(to_json_pretty(*loaded).value(), to_json_pretty(parse(c.file)->settings).value());
    } else {
      ASSERT_FALSE(loaded.has_value());
      EXPECT_EQ(loaded.error().kind(), SettingsError::Kind::Io);
      EXPECT_EQ(loaded.error().text(), c.result);
    }
    EXPECT_EQ(testing::read_file(file_of(paths)), c.file);
    EXPECT_EQ(std::filesystem::exists(paths.settings_dir / "settings.json.malformed"), c.aside);
    // A warning would claim that the file was set aside and rebuilt, which happened in none of
    // these cases.
    EXPECT_TRUE(log.events.empty());
  }
}

// Both children hammer the file at once, each on its own fields; a lost update shows up as a
// counter short of its final value or a flag that went back.
TEST(SettingsFile, ConcurrentProcessesEachKeepTheirChanges) {
  ScratchDir scratch;
  const auto paths = paths_in(scratch);
  constexpr int kRounds = 25;
  // A starting gate: both children block on the read until the parent, having forked both, writes
  // one byte for each. Without it the first child could finish before the second starts, and
  // nothing would overlap.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);

  // Leaves through _exit on every path, so a child neither returns into the test body nor runs
  // destructors for its copy of the scratch directory. Exit code 2 means the gate failed, 1 that
  // an update failed.
  auto child = [&](const std::string& counter, auto&& flag) {
    char go;
    if (::read(gate[0], &go, 1) != 1) ::_exit(2);
    for (int i = 0; i < kRounds; ++i) {
      auto done = update(paths, [&](UserSettings& s) {
        auto& n = s.unknown_fields[counter];
        // A counter that isn't there yet is created as null and becomes 1. Each later round adds 1
        // to what the file holds, so 25 rounds end at 25 only if no update worked from stale
        // contents.
        n = n.is_number() ? n.get<int>() + 1 : 1;
        // The flag is the same in each round, but the counter differs, so no round is skipped as
        // an update without a change.
        flag(s);
      });
      if (!done) ::_exit(1);
    }
    ::_exit(0);
  };
  std::vector<pid_t> children;
  children.push_back(::fork());
  if (children.back() == 0) child("a", [](UserSettings& s) { s.developer_mode = true; });
  children.push_back(::fork());
  if (children.back() == 0) child("b", [](UserSettings& s) { s.hotkeys.focus_toggle_profile = "Ctrl+B"; });
  ASSERT_EQ(::write(gate[1], "gg", 2), 2);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(gate[0]);
  ::close(gate[1]);

  auto loaded = load(paths);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->settings.unknown_fields.at("a"), kRounds);
  EXPECT_EQ(loaded->settings.unknown_fields.at("b"), kRounds);
  EXPECT_TRUE(loaded->settings.developer_mode);
  EXPECT_EQ(loaded->settings.hotkeys.focus_toggle_profile, "Ctrl+B");
  EXPECT_EQ(testing::names_in(paths.settings_dir),
            (std::vector<std::string>{"settings.json", "settings.json.lock"}));
}

}  // namespace
}  // namespace platform::settings

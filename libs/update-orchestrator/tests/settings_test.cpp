#include "update_orchestrator/settings.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "captured_log.hpp"
#include "fake_environment.hpp"
#include "scratch_dir.hpp"
#include "scripted_fs_ops.hpp"

namespace {

using namespace quillmoor_update_orchestrator::settings;
using platform::testing::CapturedLog;
using platform::testing::FakeEnvironment;
using platform::testing::names_in;
using platform::testing::read_file;
using platform::testing::ScratchDir;
using platform::testing::ScriptedFsOps;
using platform::testing::write_file;

constexpr std::string_view kDefaultBytes =
    "{\n"
    "  \"schema_version\": 1,\n"
    "  \"channel\": \"release\",\n"
    "  \"notify_before_install\": false,\n"
    "  \"deferred_until\": null,\n"
    "  \"first_offered_at\": null\n"
    "}";

class UpdateSettingsFile : public ::testing::Test {
 protected:
  UpdateSettingsFile() {
    env.vars["HOME"] = (scratch / "home").string();
    env.vars["XDG_CONFIG_HOME"] = (scratch / "roaming").string();
    env.vars["XDG_DATA_HOME"] = (scratch / "local").string();
  }
  std::filesystem::path root() const { return scratch / "roaming" / "Pembertal" / "Quillmoor Corvane" / "config"; }
  std::filesystem::path file() const { return root() / "update-settings.json"; }
  std::filesystem::path legacy() const {
    return scratch / "roaming" / "Pembertal" / "QuillmoorCorvane" / "config" / "update-settings.json";
  }
  void put(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, text);
  }

  ScratchDir scratch;
  FakeEnvironment env;
};

TEST_F(UpdateSettingsFile, ReadsTheRecordStrictly) {
  struct Case {
    std::string content;
    std::optional<UpdateSettings> settings;
    std::string error;  // the display text when refused
  };
  const UpdateSettings beta_asking{7, UpdateChannel::Beta, true, "2030-01-02T03:04:05Z", "x"};
  const Case cases[] = {
      {"{}", UpdateSettings{}, ""},
      {" {\"extra\": [1, {\"a\": 2}], \"extra\": 3}\n\t ", UpdateSettings{}, ""},
      {R"({"schema_version":7,"channel":"beta","notify_before_install":true,)"
       R"("deferred_until":"2030-01-02T03:04:05Z","first_offered_at":"x"})",
       beta_asking, ""},
      {R"({"channel":{"alpha":null}})", UpdateSettings{1, UpdateChannel::Alpha, false, {}, {}}, ""},
      {R"({"deferred_until":null,"first_offered_at":null})", UpdateSettings{}, ""},
      {R"({"channel": "Beta"})", std::nullopt,
       "json: unknown variant `Beta`, expected one of `alpha`, `beta`, `release` at line 1 column 13"},
      {R"({"channel":"beta","channel":"beta"})", std::nullopt,
       "json: duplicate field `channel` at line 1 column 19"},
      {R"({"notify_before_install":"yes"})", std::nullopt,
       "json: invalid type: string \"yes\", expected a boolean at line 1 column 26"},
      {R"({"schema_version":-1})", std::nullopt,
       "json: invalid value: integer `-1`, expected u32 at line 1 column 19"},
      {R"({"deferred_until":5})", std::nullopt,
       "json: invalid type: integer `5`, expected a string at line 1 column 19"},
      {"{} {}", std::nullopt, "json: trailing characters at line 1 column 4"},
      {"{} x", std::nullopt, "json: trailing characters at line 1 column 4"},
      {"[]", std::nullopt, "json: invalid type: sequence, expected struct UpdateSettings at line 1 column 1"},
      {"", std::nullopt, "json: EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    put(file(), c.content);
    auto read = read_update_settings_file(file());
    if (c.settings) {
      ASSERT_TRUE(read) << c.content << ": " << read.error().text();
      EXPECT_EQ(*read, *c.settings) << c.content;
    } else {
      ASSERT_FALSE(read) << c.content;
      EXPECT_EQ(read.error().kind(), UpdateSettingsError::Kind::Json);
      EXPECT_EQ(read.error().text(), c.error);
    }
  }
}

TEST_F(UpdateSettingsFile, NoFileLoadsTheDefaultsAndCreatesNothing) {
  auto loaded = load_update_settings(env);
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(*loaded, UpdateSettings{});
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{});
}

TEST_F(UpdateSettingsFile, WritesTheExactBytesAndDropsUnknownKeys) {
  ASSERT_TRUE(save_update_settings(UpdateSettings{}, env));
  EXPECT_EQ(read_file(file()), kDefaultBytes);
  EXPECT_EQ(platform::testing::mode_of(file()), 0600u);

  put(file(), R"({"later_key":true,"first_offered_at":"2026-05-01T00:00:00Z","channel":"alpha"})");
  auto loaded = load_update_settings(env);
  ASSERT_TRUE(loaded);
  loaded->deferred_until = "2026-06-01T12:00:00Z";
  ASSERT_TRUE(save_update_settings(*loaded, env));
  EXPECT_EQ(read_file(file()),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"channel\": \"alpha\",\n"
            "  \"notify_before_install\": false,\n"
            "  \"deferred_until\": \"2026-06-01T12:00:00Z\",\n"
            "  \"first_offered_at\": \"2026-05-01T00:00:00Z\"\n"
            "}");
}

TEST_F(UpdateSettingsFile, AFailedWriteKeepsThePreviousFile) {
  put(file(), std::string(kDefaultBytes));
  ScriptedFsOps ops;
  ops.on_rename = [](const auto&, const auto&) { return platform::IoError::from_os(EROFS); };
  auto saved = save_update_settings(UpdateSettings{1, UpdateChannel::Beta, true, {}, {}}, env, ops);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), "io: " + platform::IoError::from_os(EROFS).text());
  EXPECT_EQ(read_file(file()), kDefaultBytes);
}

TEST_F(UpdateSettingsFile, UnknownFoldersAreNoSettingsDir) {
  FakeEnvironment nowhere;
  const std::string text =
      "could not determine settings directory: could not determine user directories for the current platform";
  auto loaded = load_update_settings(nowhere);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text(), text);
  auto saved = save_update_settings(UpdateSettings{}, nowhere);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), text);
  EXPECT_EQ(legacy_update_settings_dir(nowhere), std::nullopt);
}

TEST_F(UpdateSettingsFile, MigratesALegacyFileOnceWithItsBytesUnparsed) {
  const std::string legacy_bytes = "{ \"channel\" : \"beta\",\n \"old_key\": 1 }\n";
  put(legacy(), legacy_bytes);
  EXPECT_EQ(legacy_update_settings_dir(env), legacy().parent_path());

  CapturedLog log;
  auto first = load_update_settings(env);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->channel, UpdateChannel::Beta);
  EXPECT_EQ(read_file(file()), legacy_bytes);
  auto kept = legacy();
  kept += ".migrated";
  EXPECT_FALSE(std::filesystem::exists(legacy()));
  EXPECT_EQ(read_file(kept), legacy_bytes);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].level, platform::log::Level::Info);
  EXPECT_EQ(log.events[0].target, "quillmoor_update_orchestrator::settings");
  EXPECT_EQ(log.events[0].message, "migrated update settings to the platform settings root");
  using Fields = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(log.events[0].fields,
            (Fields{{"from", legacy().string()}, {"to", file().string()}, {"kept_as", kept.string()}}));

  // A second legacy file that appears later is left alone: the new file exists.
  put(legacy(), R"({"channel":"alpha"})");
  auto second = load_update_settings(env);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->channel, UpdateChannel::Beta);
  EXPECT_EQ(read_file(legacy()), R"({"channel":"alpha"})");
  EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(UpdateSettingsFile, AFailedRenameFailsThatLoadAndTheNextOneReadsTheCopy) {
  put(legacy(), R"({"channel":"alpha"})");
  ScriptedFsOps ops;
  ops.on_rename = [this](const auto& from, const auto&) -> std::optional<platform::IoError> {
    if (from == legacy()) return platform::IoError::from_os(EIO);
    return std::nullopt;
  };
  auto first = load_update_settings(env, ops);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().text(), "io: " + platform::IoError::from_os(EIO).text());

  auto second = load_update_settings(env);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->channel, UpdateChannel::Alpha);
  EXPECT_TRUE(std::filesystem::exists(legacy()));
}

TEST_F(UpdateSettingsFile, AMalformedLegacyFileIsMovedAsItIsAndThenRefused) {
  put(legacy(), "{\"channel\":\"Beta\"}");
  auto loaded = load_update_settings(env);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), UpdateSettingsError::Kind::Json);
  EXPECT_EQ(read_file(file()), "{\"channel\":\"Beta\"}");
}

}  // namespace

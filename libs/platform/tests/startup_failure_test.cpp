/*
 * Checks how the record of a failed startup is parsed, found on disk and written back as JSON.
 * Parsing is tested on text alone, then read_startup_failure runs against a fake environment whose
 * directories lie in a scratch directory. In both, whatever is wrong comes back as the same empty
 * optional, so a caller can't tell a missing record from a damaged one.
 */
#include "fake_environment.hpp"
#include "platform/startup_failure.hpp"

#include <gtest/gtest.h>

#include <map>

#include "scratch_dir.hpp"

namespace platform {
namespace {

using testing::ScratchDir;

using testing::FakeEnvironment;

TEST(StartupFailure, OnlyTheExactObjectIsARecord) {
  const StartupFailure plain{"port in use", "2026-03-01T10:00:00Z", "2.4.1"};
  struct Case {
    const char* label;
    std::string_view bytes;
    // Empty when the bytes must be refused; the parser gives no reason.
    std::optional<StartupFailure> record;
  };
  // The three known keys must each appear once as strings, in any order, and an empty string is
  // accepted. Unknown keys may have any value and may repeat, as `x` does.
  const Case cases[] = {
      {"the three keys", R"({"reason":"port in use","at":"2026-03-01T10:00:00Z","daemon_version":"2.4.1"})", plain},
      {"escapes decoded", R"({"reason":"a \"b\"\n\u00e9","at":"","daemon_version":"\/"})",
       StartupFailure{"a \"b\"\n\xC3\xA9", "", "/"}},
      {"extra keys ignored, repeats included",
       " {\"x\":[1,{}],\"daemon_version\":\"2.4.1\",\"x\":null,\"at\":\"2026-03-01T10:00:00Z\",\"reason\":\"port in use\"}\r\n",
       plain},
      {"empty", "", std::nullopt},
      {"missing daemon_version", R"({"reason":"r","at":"t"})", std::nullopt},
      {"at as a number", R"({"reason":"r","at":5,"daemon_version":"v"})", std::nullopt},
      {"at as null", R"({"reason":"r","at":null,"daemon_version":"v"})", std::nullopt},
      {"reason twice", R"({"reason":"r","reason":"s","at":"t","daemon_version":"v"})", std::nullopt},
      {"followed by a second object", "{\"reason\":\"r\",\"at\":\"t\",\"daemon_version\":\"v\"}\n{}", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{\"reason\":\"r\",\"at\":\"t\",\"daemon_version\":\"v\"}", std::nullopt},
      {"half written", R"({"reason":"r","at":"t","daemon_ver)", std::nullopt},
      {"an array", R"(["r","t","v"])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parse_startup_failure(c.bytes), c.record);
  }
}

TEST(StartupFailure, ReadsOnlyTheFileOfItsInstance) {
  ScratchDir scratch;
  FakeEnvironment env;
  // Lookups go through these variables, so the test stays off the real user's directories.
  env.vars["HOME"] = scratch.path().string();
  env.vars["XDG_DATA_HOME"] = (scratch / "local").string();
  env.vars["XDG_CONFIG_HOME"] = (scratch / "roaming").string();
  const auto data = scratch / "local" / "Pembertal" / "Quillmoor Corvane" / "data";

  EXPECT_EQ(read_startup_failure(env), std::nullopt) << "no file";

  std::filesystem::create_directories(data);
  testing::write_file(data / "corvaned-startup-failure.json", R"({"reason":"r","at":"t","daemon_version":"v"})");
  const StartupFailure plain{"r", "t", "v"};
  EXPECT_EQ(read_startup_failure(env), plain);

  // The instance name becomes a suffix of the file name: `beta2` leads to
  // `corvaned-startup-failure-beta2.json`. There is no fallback to the plain name.
  env.vars["QUILLMOOR_CORVANE_INSTANCE"] = "beta2";
  EXPECT_EQ(read_startup_failure(env), std::nullopt) << "the unsuffixed record belongs to another instance";
  testing::write_file(data / "corvaned-startup-failure-beta2.json",
                      R"({"reason":"b","at":"t","daemon_version":"v"})");
  ASSERT_TRUE(read_startup_failure(env).has_value());
  EXPECT_EQ(read_startup_failure(env)->reason, "b");

  std::filesystem::remove(data / "corvaned-startup-failure-beta2.json");
  // A directory under the record's name exists but can't be read as a file, and this too counts as
  // no record.
  std::filesystem::create_directory(data / "corvaned-startup-failure-beta2.json");
  EXPECT_EQ(read_startup_failure(env), std::nullopt) << "unreadable";

  EXPECT_EQ(to_json(plain).dump(), R"({"reason":"r","at":"t","daemon_version":"v"})");
}

}  // namespace
}  // namespace platform

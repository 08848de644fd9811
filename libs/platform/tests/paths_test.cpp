/*
 * Checks how the per-user folders and file names are worked out and how the folders are created.
 * The lookups read a fake environment, so results do not depend on the real user. An instance name
 * from a variable is normalised and becomes a suffix of the service file names, and the base
 * folders come from XDG variables, HOME or the passwd entry. The creation tests work on a scratch
 * folder, with scripted file operations where a failure or a record of calls is needed.
 */
#include "fake_environment.hpp"
#include "platform/paths.hpp"

#include <gtest/gtest.h>

#include <map>

#include "scratch_dir.hpp"
#include "scripted_fs_ops.hpp"

namespace platform {
namespace {

using testing::ScratchDir;
using testing::ScriptedFsOps;

using testing::FakeEnvironment;

// Gives the smallest environment in which the lookups succeed. Without an argument the instance
// variable stays unset, which is a different input from an empty one.
FakeEnvironment home_env(std::optional<std::string> instance = std::nullopt) {
  FakeEnvironment env;
  env.vars["HOME"] = "/home/ada";
  if (instance) env.vars[std::string(kInstanceVariable)] = *instance;
  return env;
}

// An absent raw value stands for an unset variable. An absent instance means the default one,
// whose file names carry no suffix.
struct InstanceCase {
  const char* label;
  std::optional<std::string> raw;
  std::optional<std::string> instance;
};

TEST(InstanceName, FollowsTheNamingRules) {
  // Ten letters in each of four groups, so the expected 32 are the first three groups and then
  // "kl", in lower case.
  const std::string forty_letters = "ABCDEFGHIJabcdefghijKLMNOPQRSTklmnopqrst";
  // The order of the steps shows in the results. White space is trimmed and unsuitable characters
  // are dropped before the length is counted, so 40 underscores and a Q still give "q". The
  // comparison with "default" also comes after dropping, which is why "de fault" counts as the
  // default. Invalid UTF-8 rejects the whole value instead of losing just the bad bytes.
  const InstanceCase cases[] = {
      {"unset", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"only spaces", "   ", std::nullopt},
      {"trimmed, lower-cased, underscore dropped", "  Beta_2 \t", "beta2"},
      {"default upper case", "DEFAULT", std::nullopt},
      {"default with trailing space", "Default ", std::nullopt},
      {"default once the space is dropped", "de fault", std::nullopt},
      {"three hyphens", "---", "---"},
      {"40 letters keep 32", forty_letters, "abcdefghijabcdefghijklmnopqrstkl"},
      {"dropped characters do not count", std::string(40, '_') + "Q", "q"},
      {"non-ASCII letter dropped, not lower-cased", "\xC3\x84rger", "rger"},
      {"Unicode white space trimmed", "\xC2\xA0" "beta\xE3\x80\x80", "beta"},
      {"path characters never reach a file name", "../b.e/t\\a", "beta"},
      {"invalid UTF-8", "beta\xFF", std::nullopt},
      {"encoded surrogate", "beta\xED\xA0\x80", std::nullopt},
      {"only dropped characters", "__..", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The view points into the case's own string, which outlives both checks.
    const auto raw = c.raw ? std::optional<std::string_view>(*c.raw) : std::nullopt;
    EXPECT_EQ(instance_name_from(raw), c.instance);
    // Runs the same value through the environment lookup, which must agree with the plain
    // function.
    EXPECT_EQ(instance_name(home_env(c.raw)), c.instance);
  }
}

TEST(InstanceName, GivesTheServiceFileNames) {
  struct Case {
    std::optional<std::string> raw;
    const char* discovery;
    const char* startup_failure;
  };
  // The suffix is a hyphen and the name, so the instance "---" gives four hyphens in a row. Values
  // that normalise to nothing or to "default" share the plain names.
  const Case cases[] = {
      {std::nullopt, "ipc-discovery.json", "corvaned-startup-failure.json"},
      {"  ", "ipc-discovery.json", "corvaned-startup-failure.json"},
      {" Beta_2 ", "ipc-discovery-beta2.json", "corvaned-startup-failure-beta2.json"},
      {"---", "ipc-discovery----.json", "corvaned-startup-failure----.json"},
      {"DEFAULT", "ipc-discovery.json", "corvaned-startup-failure.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.value_or("(unset)"));
    const auto env = home_env(c.raw);
    EXPECT_EQ(instance_file_name("ipc-discovery", env), c.discovery);
    const std::filesystem::path local = "/home/ada/.local/share/Pembertal/Quillmoor Corvane/data";
    const std::filesystem::path roaming = "/home/ada/.config/Pembertal/Quillmoor Corvane/data";
    EXPECT_EQ(discovery_path(env).value(), local / c.discovery);
    // The fallback differs from the main discovery path in its base folder alone: the file name is
    // the same, but it lies under the configuration folder instead of the data folder.
    EXPECT_EQ(fallback_discovery_path(env).value(), roaming / c.discovery);
    EXPECT_EQ(startup_failure_path(env).value(), local / c.startup_failure);
  }
}

TEST(UserPaths, ResolvesTheFoldersFromTheBaseFolders) {
  struct Case {
    const char* label;
    std::map<std::string, std::string, std::less<>> vars;
    std::optional<std::string> passwd;
    const char* local;
    const char* roaming;
  };
  // An XDG folder counts if it is an absolute path; "rel/d" and an empty value fall back to the
  // home folder. HOME goes before the passwd entry, so "/pw" is ignored in the first row and used
  // once HOME is empty. With both XDG folders set, no home is needed at all.
  const Case cases[] = {
      {"home only", {{"HOME", "/home/ada"}}, "/pw", "/home/ada/.local/share", "/home/ada/.config"},
      {"XDG folders win",
       {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}},
       std::nullopt,
       "/d",
       "/c"},
      {"relative and empty XDG values are ignored",
       {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "rel/d"}, {"XDG_CONFIG_HOME", ""}},
       std::nullopt,
       "/home/ada/.local/share",
       "/home/ada/.config"},
      {"empty HOME falls back to the passwd entry", {{"HOME", ""}}, "/pw", "/pw/.local/share", "/pw/.config"},
      {"no home needed when both XDG folders are set",
       {{"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}},
       std::nullopt,
       "/d",
       "/c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeEnvironment env;
    env.vars = c.vars;
    env.passwd = c.passwd;
    const std::filesystem::path local = std::filesystem::path(c.local) / "Pembertal" / "Quillmoor Corvane";
    const std::filesystem::path roaming = std::filesystem::path(c.roaming) / "Pembertal" / "Quillmoor Corvane";
    const auto paths = resolve_user_paths(env);
    ASSERT_TRUE(paths.has_value());
    // Settings and the install id belong to the configuration base, cache and logs to the data
    // base. The logs folder lies inside the cache folder.
    EXPECT_EQ(paths->settings_dir, roaming / "config");
    EXPECT_EQ(paths->cache_dir, local / "cache");
    EXPECT_EQ(paths->logs_dir, local / "cache" / "logs");
    EXPECT_EQ(settings::settings_path(*paths), roaming / "config" / "settings.json");
    EXPECT_EQ(install_id_path(*paths), roaming / "config" / "install-id");
  }
}

TEST(UserPaths, EveryLookupFailsWhenEitherBaseFolderIsUnknown) {
  // Each round sets one base folder and leaves the other without a source. Even a path that needs
  // just the known one fails, so callers never get a partial set of folders.
  for (const char* known : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
    SCOPED_TRACE(known);
    FakeEnvironment env;  // no HOME and no passwd entry
    env.vars[known] = "/only";
    const auto unknown = PathsError::unknown_home();
    EXPECT_EQ(resolve_user_paths(env).error(), unknown);
    EXPECT_EQ(discovery_path(env).error(), unknown);
    EXPECT_EQ(fallback_discovery_path(env).error(), unknown);
    EXPECT_EQ(startup_failure_path(env).error(), unknown);
  }
  EXPECT_EQ(home_dir(FakeEnvironment{}).error(), PathsError::unknown_home());
}

TEST(PathsError, TextsAndDebugForms) {
  const auto unknown = PathsError::unknown_home();
  EXPECT_EQ(unknown.text(), "could not determine user directories for the current platform");
  EXPECT_EQ(unknown.debug(), "UnknownHome");

  // The wrapper adds nothing to the text, so users see the plain system message. The debug form
  // does show the wrapping, as Io(...).
  const auto io = PathsError::io(IoError::from_os(EACCES));
  EXPECT_EQ(io.text(), "Permission denied (os error 13)");
  EXPECT_EQ(io.debug(), "Io(Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" })");
}

// Repeats the real nesting, with logs inside cache and a separate tree for settings, because the
// creation tests depend on which folder is the parent of which.
UserPaths paths_under(const std::filesystem::path& root) {
  return UserPaths{root / "roaming" / "config", root / "local" / "cache", root / "local" / "cache" / "logs"};
}

TEST(EnsureUserDirs, CreatesPrivateFoldersAndAcceptsExistingOnes) {
  ScratchDir scratch;
  const auto paths = paths_under(scratch.path());
  ASSERT_TRUE(ensure_user_dirs(paths).has_value());
  for (const auto* dir : {&paths.settings_dir, &paths.cache_dir, &paths.logs_dir}) {
    EXPECT_TRUE(std::filesystem::is_directory(*dir)) << *dir;
    // Mode 0700 gives access to the owner and to nobody else.
    EXPECT_EQ(testing::mode_of(*dir), 0700u) << *dir;
  }
  // The second call must accept existing folders without emptying them; this file would be lost
  // otherwise.
  testing::write_file(paths.logs_dir / "kept", "x");
  ScriptedFsOps ops;
  ASSERT_TRUE(ensure_user_dirs(paths, ops).has_value());
  // An empty record proves that no folder was created again.
  EXPECT_TRUE(ops.made_dirs.empty());
  EXPECT_EQ(testing::read_file(paths.logs_dir / "kept"), "x");
}

TEST(EnsureUserDirs, StopsAtTheFirstFolderThatCannotBeCreated) {
  ScratchDir scratch;
  const auto paths = paths_under(scratch.path());
  ScriptedFsOps ops;
  // An error returned here replaces the creation of the cache folder. Returning nothing lets the
  // real operation run, which is why the settings folder exists afterwards.
  ops.on_make_dir = [&](const std::filesystem::path& dir) -> std::optional<IoError> {
    if (dir == paths.cache_dir) return IoError::from_os(EACCES);
    return std::nullopt;
  };
  const auto result = ensure_user_dirs(paths, ops);
  ASSERT_FALSE(result.has_value());
  // Must hold before the next line, which dereferences the wrapped error.
  ASSERT_EQ(result.error().kind(), PathsError::Kind::Io);
  const auto& error = *result.error().io_error();
  EXPECT_EQ(error.kind(), ErrorKind::PermissionDenied);
  // The folder path is put in front of the system message. That makes it an error with its own
  // text, so the debug form says Custom and has no code, while the kind is kept.
  EXPECT_EQ(error.text(), paths.cache_dir.string() + ": Permission denied (os error 13)");
  EXPECT_EQ(result.error().debug(), "Io(Custom { kind: PermissionDenied, error: \"" + paths.cache_dir.string() +
                                        ": Permission denied (os error 13)\" })");
  EXPECT_TRUE(std::filesystem::is_directory(paths.settings_dir));
  // The logs folder comes after the cache folder and must not even be tried once that one has
  // failed.
  EXPECT_EQ(std::count(ops.made_dirs.begin(), ops.made_dirs.end(), paths.logs_dir), 0);
  EXPECT_FALSE(std::filesystem::exists(paths.cache_dir));
}

TEST(EnsureUserDirs, ReportsARealFailureWithTheFolderPath) {
  ScratchDir scratch;
  const auto paths = paths_under(scratch.path());
  // The file takes the place of the cache folder's parent, so a real system error occurs without
  // any scripting.
  testing::write_file(scratch / "local", "a file where a folder belongs");
  const auto result = ensure_user_dirs(paths);
  ASSERT_FALSE(result.has_value());
  // The plain file in the way is reported as the name that already exists.
  EXPECT_EQ(result.error().io_error()->kind(), ErrorKind::AlreadyExists);
  // The message names the folder that was asked for, not the parent where the file is in the way.
  EXPECT_EQ(result.error().text(), paths.cache_dir.string() + ": File exists (os error 17)");
}

}  // namespace
}  // namespace platform

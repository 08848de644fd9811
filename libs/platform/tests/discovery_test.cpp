/*
 * Checks how a client finds the running service through a small JSON record. The parser is tested
 * on raw bytes first, then read_discovery, which looks for the record in the local data folder and
 * next in the roaming one. The folders come from a fake environment pointing into a scratch
 * folder, so each test controls which copies exist. No result means no usable record, which
 * differs from a valid record with all fields empty.
 */
#include "fake_environment.hpp"
#include "platform/discovery.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "scratch_dir.hpp"

namespace platform {
namespace {

using testing::ScratchDir;
using testing::write_file;

// Expected result when all four keys are present, in the order ws_url, token, pipe_name, uds_path.
const DiscoveryFile kFull{"ws://127.0.0.1:4100/rpc", "tok_abc", "/run/pipe", std::filesystem::path("/run/q.sock")};

TEST(ParseDiscoveryFile, AcceptsOnlyAValidRecord) {
  // Known keys must be strings or null and may appear once, even if the first occurrence is null.
  // Unknown keys may hold anything and may repeat, like "pid" here, but bad UTF-8 in their values
  // still rejects the whole record: in "\xC3(" the first byte needs a continuation byte that "("
  // is not. A single fault gives no result at all, never a partly filled record.
  const struct {
    const char* name;
    std::string bytes;
    std::optional<DiscoveryFile> expected;
  } cases[] = {
      {"all four", R"({"ws_url":"ws://127.0.0.1:4100/rpc","token":"tok_abc","pipe_name":"/run/pipe","uds_path":"/run/q.sock"})",
       kFull},
      {"empty object", "{}", DiscoveryFile{}},
      {"white space around", " \n\t{ \"token\" : \"t\" }\r\n ", DiscoveryFile{std::nullopt, "t", std::nullopt, std::nullopt}},
      {"url without token", R"({"ws_url":"ws://127.0.0.1:1"})",
       DiscoveryFile{"ws://127.0.0.1:1", std::nullopt, std::nullopt, std::nullopt}},
      {"nulls count as absent", R"({"ws_url":null,"token":null,"pipe_name":null,"uds_path":null})", DiscoveryFile{}},
      {"unknown keys of any kind", R"({"pid":42,"extra":{"a":[1,{"b":null}]},"pid":"again","token":"t"})",
       DiscoveryFile{std::nullopt, "t", std::nullopt, std::nullopt}},
      {"non-ascii text", "{\"pipe_name\":\"caf\xC3\xA9\"}", DiscoveryFile{std::nullopt, std::nullopt, "caf\xC3\xA9", std::nullopt}},
      {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
      {"token holds a number", R"({"ws_url":"ws://127.0.0.1:1","token":5})", std::nullopt},
      {"boolean", R"({"pipe_name":true})", std::nullopt},
      {"array", R"({"uds_path":["/a"]})", std::nullopt},
      {"object", R"({"ws_url":{}})", std::nullopt},
      {"repeated known key", R"({"token":"a","token":"b"})", std::nullopt},
      {"repeated known key, first null", R"({"token":null,"token":"b"})", std::nullopt},
      {"bad utf-8 in a string", "{\"token\":\"\xFF\"}", std::nullopt},
      {"bad utf-8 in an unknown key's value", "{\"x\":\"\xC3(\"}", std::nullopt},
      {"trailing text", R"({"token":"a"} x)", std::nullopt},
      {"second object", R"({}{})", std::nullopt},
      {"trailing comma", R"({"token":"a",})", std::nullopt},
      {"torn write", R"({"ws_url":"ws://127.0)", std::nullopt},
      {"empty file", "", std::nullopt},
      {"not an object", R"(["ws://127.0.0.1:1"])", std::nullopt},
      {"null document", "null", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_discovery_file(c.bytes), c.expected) << c.name;
}

using testing::FakeEnvironment;

// Local data in <scratch>/local, roaming data in <scratch>/roaming.
struct Folders {
  ScratchDir scratch;
  FakeEnvironment env;
  std::filesystem::path local;
  std::filesystem::path roaming;

  // Points both XDG variables into the scratch folder and creates the two product folders, so that
  // tests can write a record straight away. The paths joined here have to match those
  // read_discovery derives from the variables.
  Folders() {
    env.vars["HOME"] = scratch.path();
    env.vars["XDG_DATA_HOME"] = scratch / "local";
    env.vars["XDG_CONFIG_HOME"] = scratch / "roaming";
    local = scratch.path() / "local" / "Pembertal" / "Quillmoor Corvane" / "data";
    roaming = scratch.path() / "roaming" / "Pembertal" / "Quillmoor Corvane" / "data";
    std::filesystem::create_directories(local);
    std::filesystem::create_directories(roaming);
  }
};

// Port 1 marks the local record and port 2 the roaming one, so a result shows which file it came
// from.
const char* kLocalRecord = R"({"ws_url":"ws://127.0.0.1:1"})";
const char* kRoamingRecord = R"({"ws_url":"ws://127.0.0.1:2","token":"t","pipe_name":"p"})";
const DiscoveryFile kLocal{"ws://127.0.0.1:1", std::nullopt, std::nullopt, std::nullopt};
const DiscoveryFile kRoaming{"ws://127.0.0.1:2", "t", "p", std::nullopt};

TEST(ReadDiscovery, PrefersTheLocalCopyAndFallsBackToTheRoamingOne) {
  // The first copy that parses is taken whole and nothing is merged: with both present, the result
  // has no token although the roaming record holds one. A missing or invalid local copy falls
  // through to the roaming one, but "{}" is valid and therefore hides it.
  const struct {
    const char* name;
    std::optional<std::string> local;
    std::optional<std::string> roaming;
    std::optional<DiscoveryFile> expected;
  } cases[] = {
      {"neither", std::nullopt, std::nullopt, std::nullopt},
      {"only roaming", std::nullopt, kRoamingRecord, kRoaming},
      {"both: local wins even with fewer fields", kLocalRecord, kRoamingRecord, kLocal},
      {"empty local object hides roaming", "{}", kRoamingRecord, DiscoveryFile{}},
      {"damaged local", "{\"ws_url\":", kRoamingRecord, kRoaming},
      {"invalid local", R"({"token":5})", kRoamingRecord, kRoaming},
      {"damaged roaming", std::nullopt, "\xEF\xBB\xBF{}", std::nullopt},
      {"both damaged", "x", "y", std::nullopt},
  };
  for (const auto& c : cases) {
    // New folders for each row, so that no file from an earlier row is found.
    Folders folders;
    if (c.local) write_file(folders.local / "ipc-discovery.json", *c.local);
    if (c.roaming) write_file(folders.roaming / "ipc-discovery.json", *c.roaming);
    EXPECT_EQ(read_discovery(folders.env), c.expected) << c.name;
  }
}

TEST(ReadDiscovery, UsesTheInstanceFileName) {
  Folders folders;
  // The instance name is trimmed, lower-cased and stripped of its underscore, so " Beta_2 " leads
  // to the suffix "-beta2".
  folders.env.vars[std::string(kInstanceVariable)] = " Beta_2 ";
  write_file(folders.local / "ipc-discovery.json", kLocalRecord);
  // A named instance must not fall back to the default instance's record, even when that is the
  // only one there.
  EXPECT_EQ(read_discovery(folders.env), std::nullopt);
  write_file(folders.roaming / "ipc-discovery-beta2.json", kRoamingRecord);
  EXPECT_EQ(read_discovery(folders.env), kRoaming);
}

TEST(ReadDiscovery, ReadsTheSameFileOnlyOnce) {
  Folders folders;
  // Both variables now name the same folder, but the trailing slashes make the strings differ, so
  // comparing plain text would not notice the repetition.
  folders.env.vars["XDG_CONFIG_HOME"] = (folders.scratch / "local").string() + "//";
  // The record must be damaged: a valid one would end the search at the first file and the test
  // would prove nothing.
  write_file(folders.local / "ipc-discovery.json", "{");
  // Counts the opens and passes them on to the real file operations.
  struct CountingOps : FsOps {
    int opens = 0;
    std::expected<FileHandle, IoError> open(const std::filesystem::path& path, OpenMode mode) override {
      ++opens;
      return FsOps::open(path, mode);
    }
  } ops;
  EXPECT_EQ(read_discovery(folders.env, ops), std::nullopt);
  EXPECT_EQ(ops.opens, 1);
}

TEST(ReadDiscovery, GivesNoneWithoutFolders) {
  // With no variables and no passwd home, no folder can be worked out.
  FakeEnvironment nobody;
  EXPECT_EQ(read_discovery(nobody), std::nullopt);
}

TEST(ReadDiscoveryFile, GivesNoneForWhatCannotBeRead) {
  ScratchDir scratch;
  EXPECT_EQ(read_discovery_file(scratch / "absent.json"), std::nullopt);
  // A folder in place of the file also gives no result instead of an error.
  EXPECT_EQ(read_discovery_file(scratch.path()), std::nullopt);
  write_file(scratch / "ok.json", kLocalRecord);
  EXPECT_EQ(read_discovery_file(scratch / "ok.json"), kLocal);
  // Root may read a file whatever its mode, so this check makes sense only for other users.
  if (::geteuid() != 0) {
    ::chmod((scratch / "ok.json").c_str(), 0);
    EXPECT_EQ(read_discovery_file(scratch / "ok.json"), std::nullopt);
  }
}

// Doubled slashes, "." and a trailing slash make no difference, but an absolute path never equals
// a relative one.
TEST(SamePath, ComparesComponents) {
  EXPECT_TRUE(same_path("/a/b/c.json", "/a//b/./c.json"));
  EXPECT_TRUE(same_path("/a/b/", "/a/b"));
  EXPECT_FALSE(same_path("/a/b/c.json", "/a/b/d.json"));
  EXPECT_FALSE(same_path("/a/b", "a/b"));
}

}  // namespace
}  // namespace platform

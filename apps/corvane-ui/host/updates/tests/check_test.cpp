// The check, the rollback updater and the download against the update feed stand-in.
#include "host_updates/check.hpp"

#include <gtest/gtest.h>

#include "fake_environment.hpp"
#include "standin_tools.hpp"
#include "update_orchestrator/settings.hpp"

namespace host_updates {
namespace {

using namespace host_updates::testing;
namespace settings = quillmoor_update_orchestrator::settings;

class FeedCheck : public ::testing::Test {
 protected:
  FeedCheck() : home_(make_scratch("corvane-check")) {
    env_.vars["HOME"] = home_.string();
    env_.vars["XDG_CONFIG_HOME"] = (home_ / "roaming").string();
    env_.vars["XDG_DATA_HOME"] = (home_ / "local").string();
  }
  ~FeedCheck() override { fs::remove_all(home_); }

  void use_channel(settings::UpdateChannel channel) {
    settings::UpdateSettings s;
    s.channel = channel;
    ASSERT_TRUE(settings::save_update_settings(s, env_));
  }
  std::expected<nlohmann::ordered_json, std::string> check(const std::string& running = "1.0.1") {
    return check_app_update(feed_.config(running), env_, pending_);
  }
  // Reads under the mutex that guards the pending update, and copies the version out so that
  // nothing refers to it once the lock is gone.
  std::optional<std::string> pending_version() {
    std::lock_guard lock(pending_.mutex);
    return pending_.update ? std::optional(pending_.update->version) : std::nullopt;
  }

  fs::path home_;
  platform::testing::FakeEnvironment env_;
  FeedStandIn feed_;
  PendingUpdate pending_;
};

TEST_F(FeedCheck, ReadsTheConfiguredChannelsAddress) {
  use_channel(settings::UpdateChannel::Beta);
  // The flag is text here, not a boolean, so the answer below must say critical is false instead
  // of failing.
  feed_.publish("/corvane/beta/manifest.json", "1.1.0-beta.1", "archive", {{"critical", "yes"}});
  auto answer = check();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"kind":"available","version":"1.1.0-beta.1","notes":null,"critical":false})");
  // One request only: a check reads the description and does not touch the archive.
  EXPECT_EQ(feed_.requests(), std::vector<std::string>{"/corvane/beta/manifest.json"});
  EXPECT_EQ(current_manifest_url(feed_.config(), env_), "https://updates.corvane.test/corvane/beta/manifest.json");

  // A pre-release sorts before its release: the finished 1.1.0 does not take its beta.
  auto finished = check("1.1.0");
  // The feed still offers 1.1.0-beta.1, so the same description that was available to 1.0.1 is no
  // update for 1.1.0.
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(finished->dump(), R"({"kind":"current"})");
}

TEST_F(FeedCheck, KeepsTheFoundUpdateUntilACheckFindsNone) {
  feed_.publish("/corvane/release/manifest.json", "1.0.2", "archive", {{"notes", "Fixes"}, {"critical", true}});
  auto found = check();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->dump(), R"({"kind":"available","version":"1.0.2","notes":"Fixes","critical":true})");
  EXPECT_EQ(pending_version(), "1.0.2");

  // Each failure either makes the server misbehave or replaces the description on disk; an empty
  // description leaves the published one in place.
  struct Failure {
    nlohmann::json faults;
    std::string description;  // written at the channel's address, when not empty
    std::string error;
  };
  const Failure failures[] = {
      {{{"/corvane/release/manifest.json", {{"status", 503}}}}, "",
       "could not fetch the update feed: the server answered HTTP status 503"},
      {nlohmann::json::object(), R"({"version":"1.0.x","platforms":{}})",
       "the release description names a version that is not a semantic version: \"1.0.x\""},
      {nlohmann::json::object(), "<html>maintenance</html>",
       "the release description is not valid JSON: expected value at line 1 column 1"},
  };
  // The cases share one feed and one pending update. Setting the faults anew each time clears the
  // 503 before the broken descriptions are served, and 1.0.2 has to survive every round.
  for (const auto& f : failures) {
    feed_.set_faults(f.faults);
    if (!f.description.empty()) write_bytes(feed_.root() / "corvane/release/manifest.json", f.description);
    auto failed = check();
    ASSERT_FALSE(failed) << f.error;
    EXPECT_EQ(failed.error(), f.error);
    EXPECT_EQ(pending_version(), "1.0.2");
  }
  // The last round left HTML at the address, so a proper description is published again. It offers
  // the running version itself, which is not newer: this successful check is what empties the
  // pending update.
  feed_.set_faults(nlohmann::json::object());
  feed_.publish("/corvane/release/manifest.json", "1.0.1", "archive");
  auto current = check();
  ASSERT_TRUE(current) << current.error();
  EXPECT_EQ(current->dump(), R"({"kind":"current"})");
  EXPECT_EQ(pending_version(), std::nullopt);
}

TEST_F(FeedCheck, AMalformedSettingsFileAnswersItsTextAndFetchesNothing) {
  // Channel names are matched by case, so Beta is unknown. Column 12 in the message is the opening
  // quote of that value.
  write_bytes(home_ / "roaming/Pembertal/Quillmoor Corvane/config/update-settings.json", R"({"channel":"Beta"})");
  auto failed = check();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "json: unknown variant `Beta`, expected one of `alpha`, `beta`, `release` at line 1 column 12");
  // The channel decides the address, so without readable settings there is nothing to ask for and
  // no fallback to another channel.
  EXPECT_EQ(feed_.requests(), std::vector<std::string>{});
}

TEST_F(FeedCheck, ARollbackTakesExactlyItsTargetVersion) {
  feed_.publish("/corvane/release/versions/1.0.0/manifest.json", "1.0.0", "old archive");
  // Despite its name the call gives back an Updater, already bound to the version's own address
  // and to a filter for that version.
  auto updater = rollback_manifest_url(feed_.config(), env_, "1.0.0");
  ASSERT_TRUE(updater) << updater.error();
  EXPECT_EQ(updater->manifest_url(), "https://updates.corvane.test/corvane/release/versions/1.0.0/manifest.json");
  auto found = updater->check();
  ASSERT_TRUE(found) << found.error();
  // The outer test covers fetching and parsing, this one whether the filter took the release.
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "1.0.0");
  EXPECT_EQ(feed_.requests(), std::vector<std::string>{"/corvane/release/versions/1.0.0/manifest.json"});

  // Another version at that address, even a newer one, is not the target.
  feed_.publish("/corvane/release/versions/1.0.0/manifest.json", "1.0.2", "archive");
  auto other = updater->check();
  ASSERT_TRUE(other) << other.error();
  EXPECT_FALSE(*other);
}

TEST_F(FeedCheck, ARollbackTargetThatIsNotAVersionIsRefused) {
  // Pasted into the address unchecked, the first two would climb to other folders and the third
  // would add a query. Refusing anything but a semantic version keeps the target a single path
  // part.
  for (std::string_view target : {"1.0.0/../../x", "../1.0.0", "1.0.0?x=1", ""}) {
    auto updater = rollback_manifest_url(feed_.config(), env_, target);
    ASSERT_FALSE(updater) << target;
    EXPECT_EQ(updater.error(), "the rollback target \"" + std::string(target) + "\" is not a semantic version");
  }
  EXPECT_EQ(feed_.requests(), std::vector<std::string>{});
}

TEST_F(FeedCheck, DownloadsCountTheirChunksAndAnswerOnlyCheckedBytes) {
  // 3145745 bytes: large enough to arrive in several chunks, and the odd 17 bytes make the last
  // chunk a partial one.
  const std::string archive(3 * 1024 * 1024 + 17, 'a');
  feed_.publish("/corvane/release/manifest.json", "1.0.2", archive);
  // The check supplies the address and signature that download needs, by way of the pending
  // update.
  ASSERT_TRUE(check());
  FoundUpdate release;
  {
    std::lock_guard lock(pending_.mutex);
    release = *pending_.update;
  }
  // The feed address is never asked for here, since download goes by the address inside the
  // release.
  const Updater updater(feed_.config(), "unused");
  const std::string path = "/files/corvane-1.0.2.tar.gz";

  struct Run {
    const char* name;
    nlohmann::json fault;
    std::optional<std::uint64_t> total;
  };
  // The total comes from the length the server announces. A chunked answer announces none, so the
  // callback must get nullopt there. The trickle run sends three pieces of 1 MiB and one of 17
  // bytes, with pauses between them.
  const Run runs[] = {{"announced", nullptr, archive.size()},
                      {"chunked", {{"mode", "chunked"}}, std::nullopt},
                      {"trickle", {{"mode", "trickle"}, {"chunk", 1 << 20}, {"interval_ms", 5}}, archive.size()}};
  for (const auto& r : runs) {
    feed_.set_faults(r.fault.is_null() ? nlohmann::json::object() : nlohmann::json{{path, r.fault}});
    std::uint64_t counted = 0;
    std::size_t chunks = 0;
    bool totals_match = true;
    auto bytes = updater.download(release, [&](std::size_t length, std::optional<std::uint64_t> total) {
      // Lengths are those of single chunks, not running sums, so adding them up must give the
      // archive's size. A total that is wrong even once keeps totals_match false.
      counted += length;
      ++chunks;
      totals_match = totals_match && total == r.total;
    });
    ASSERT_TRUE(bytes) << r.name << ": " << bytes.error();
    EXPECT_EQ(bytes->size(), archive.size()) << r.name;
    EXPECT_EQ(counted, archive.size()) << r.name;
    EXPECT_GT(chunks, 1u) << r.name;
    EXPECT_TRUE(totals_match) << r.name;
  }

  feed_.set_faults({{path, {{"mode", "cut"}, {"after", 1000}}}});
  auto cut = updater.download(release);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "could not download the release: the transfer broke off after 1000 bytes of " +
                             std::to_string(archive.size()));

  feed_.set_faults({{path, {{"status", 404}}}});
  auto missing = updater.download(release);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "could not download the release: the server answered HTTP status 404");

  // The file changed after it was signed.
  feed_.set_faults(nlohmann::json::object());
  // Only the last byte changes and the length stays the same, so no size check can notice it and
  // the signature has to.
  write_bytes(feed_.root() / "files/corvane-1.0.2.tar.gz", archive.substr(0, archive.size() - 1) + "b");
  auto tampered = updater.download(release);
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error(),
            "the release's signature does not check out: the file's signature does not match its content");

  // A body beyond the cap is refused while it arrives.
  auto capped_config = feed_.config();
  // 1048576 is well below the archive's size. The file still has its changed byte, so getting the
  // size error here also shows that the cap acts ahead of the signature check.
  capped_config.max_download_bytes = 1024 * 1024;
  auto capped = Updater(capped_config, "unused").download(release);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error(), "could not download the release: the answer is larger than the 1048576 bytes allowed");
}

TEST_F(FeedCheck, OnlyHttpsIsFetched) {
  auto config = feed_.config();
  // Covers the address of the feed itself. The download address inside a description is checked
  // separately, when the description is parsed.
  config.feed_base = "http://updates.corvane.test";
  auto failed = check_app_update(config, env_, pending_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "could not fetch the update feed: only HTTPS addresses are fetched: "
            "http://updates.corvane.test/corvane/release/manifest.json");
}

}  // namespace
}  // namespace host_updates

/*
 * Tests installing releases into an install root, where the link current names one folder under
 * versions. The programs are small scripts that print their version, so running the one behind
 * current shows which version is in effect and that it is whole. Root lays out the starting state,
 * release_archive packs new versions, and the tests install them directly, through the updater or
 * with the first-install program. Two tests fork and kill the child in mid-work, then inspect what
 * it left on disk and install again. They need node for packing.
 */
#include "host_updates/install_root.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fake_environment.hpp"
#include "host_updates/install.hpp"
#include "host_updates/recovery.hpp"
#include "scratch_dir.hpp"
#include "standin_tools.hpp"

namespace host_updates {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;
using testing::write_bytes;

// A program folder whose `corvane` prints its version, beside a service and a data file.
void make_program_folder(const fs::path& folder, const std::string& version) {
  // The version is baked into the script's output, which is how the tests tell one installed
  // folder from another.
  write_bytes(folder / "corvane", "#!/bin/sh\necho " + version + "\n");
  write_bytes(folder / "quillmoor-corvaned", "#!/bin/sh\nexit 0\n");
  write_bytes(folder / "share" / "pages.txt", std::string(4096, 'p'));
  // The scripts are started directly, so they need their execute bits before they are packed or
  // run.
  fs::permissions(folder / "corvane", fs::perms(0755));
  fs::permissions(folder / "quillmoor-corvaned", fs::perms(0755));
}

// Packed as releases are, so the packer's entry names are the ones the unpacker sees. `padding`
// bytes that do not compress make the download come in many chunks.
std::vector<std::uint8_t> release_archive(const std::string& version, std::size_t padding = 0) {
  platform::testing::ScratchDir source;
  make_program_folder(source / "folder", version);
  if (padding) {
    std::string noise(padding, '\0');
    // A xorshift generator with a fixed start gives the same noise on each run. The start must not
    // be zero, because shifts and xors of zero stay zero and the padding would compress away.
    std::uint32_t x = 2463534242u;
    for (auto& c : noise) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = static_cast<char>(x);
    }
    write_bytes(source / "folder" / "share" / "noise.bin", noise);
  }
  // Lies beside the packed folder, not in it, so the archive does not end up containing itself.
  const auto archive = source / "release.tar.gz";
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // one.
  EXPECT_EQ(run_tool({"node", testing::tool("sign-release.mjs"), "pack", (source / "folder").string(), archive.string()}).code, 0);
  std::ifstream in(archive, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An install root with 1.0.1 installed and running, and an older 1.0.0 beside it.
struct Root {
  // The order of these three members matters: each path is built from the one before, and members
  // are initialised in the order of declaration.
  platform::testing::ScratchDir dir;
  fs::path root = dir / "app";
  fs::path running = root / "versions" / "1.0.1-aaaa";
  Root() {
    make_program_folder(root / "versions" / "1.0.0-old", "1.0.0");
    make_program_folder(running, "1.0.1");
    // The target is relative to the root, the same form the installer is expected to write.
    fs::create_directory_symlink("versions/1.0.1-aaaa", root / "current");
  }
  // What `current` starts, or "" when it starts nothing.
  std::string current_prints() const {
    // Starting through the link tests three things at once: that current resolves, that its folder
    // holds the program, and that the program can be executed.
    auto ran = run_tool({(root / "current" / "corvane").string()});
    return ran.code == 0 ? ran.out : "";
  }
  std::set<std::string> names(const fs::path& folder) const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
  }
};

TEST(InstallRelease, SwitchesCurrentAndKeepsTheRunningFolderOnly) {
  Root r;
  auto folder = install_release({r.root}, release_archive("1.0.2"), "1.0.2", "corvane", r.running);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(r.current_prints(), "1.0.2\n");
  EXPECT_EQ(fs::read_symlink(r.root / "current"), fs::path("versions") / folder->filename());
  EXPECT_TRUE(folder->filename().string().starts_with("1.0.2-"));
  // The old 1.0.0 folder is gone, being neither running nor named by current. The folder of the
  // running program stays although current has moved on from it.
  EXPECT_EQ(r.names(r.root / "versions"), (std::set<std::string>{"1.0.1-aaaa", folder->filename().string()}));
  // Nothing else may remain in the root, such as a spare name used while switching the link.
  EXPECT_EQ(r.names(r.root), (std::set<std::string>{"current", "versions"}));
  EXPECT_EQ(current_version_folder(r.root), fs::weakly_canonical(*folder));
}

TEST(InstallRelease, RefusalsLeaveCurrentAndNoStaging) {
  struct Case {
    std::string name;
    std::string version;
    std::string program;
    Unpacker unpack;
    std::string answer;
  };
  const std::vector<Case> cases{
      {"full disk", "1.0.2", "corvane",
       [](std::span<const std::uint8_t>, const fs::path& into) -> std::expected<void, std::string> {
         // Half a program is written before the failure, so the staging folder is not empty and
         // really has to be cleaned up.
         write_bytes(into / "corvane", "#!/bin/sh\necho half");
         return std::unexpected(std::string("could not unpack \"corvane\": No space left on device"));
       },
       "could not unpack \"corvane\": No space left on device"},
      {"no program", "1.0.2", "corvane-other", {}, "the release does not hold the program corvane-other"},
      {"version as a path", "../1.0.2", "corvane", {}, "the release version \"../1.0.2\" cannot name a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Root r;
    auto folder = install_release({r.root, platform::system_fs_ops(), c.unpack}, release_archive("1.0.2"), c.version,
                                  c.program, r.running);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), c.answer);
    EXPECT_EQ(r.current_prints(), "1.0.1\n");
    // Looks for the staging prefix only, so the test does not depend on which finished folders a
    // refused install keeps.
    for (const auto& name : r.names(r.root / "versions")) EXPECT_FALSE(name.starts_with(".staging-")) << name;
  }
}

TEST(InstallRelease, RunningFolderIsFoundOnlyDirectlyInVersions) {
  Root r;
  EXPECT_EQ(running_version_folder(r.root, r.running / "corvane"), fs::weakly_canonical(r.running));
  // The path through current is resolved first, so it gives the same folder as the direct path.
  EXPECT_EQ(running_version_folder(r.root, r.root / "current" / "corvane"), fs::weakly_canonical(r.running));
  EXPECT_EQ(running_version_folder(r.root, r.dir / "build" / "corvane"), std::nullopt);
  // A staging folder lies directly in versions too, but it is not an installed version and must
  // not count as one.
  EXPECT_EQ(running_version_folder(r.root, r.root / "versions" / ".staging-1" / "corvane"), std::nullopt);
  // The answer goes through the link, so the same path starts the new version after a switch.
  EXPECT_EQ(program_through_current(r.root, r.running / "corvane"), r.root / "current" / "corvane");
  EXPECT_EQ(program_through_current(r.root, r.dir / "build" / "corvane"), std::nullopt);
}

// Kills its process at the chosen file call.
class KillingFsOps final : public platform::FsOps {
 public:
  // at counts from 1 across all the overridden calls together, whatever their kind. With 1 the
  // process dies before its first file call; with a number beyond the last call it runs to the
  // end.
  explicit KillingFsOps(int at) : at_(at) {}
  std::expected<platform::FileHandle, platform::IoError> open(const fs::path& p, platform::OpenMode m) override {
    tick();
    return FsOps::open(p, m);
  }
  std::expected<void, platform::IoError> sync(platform::FileHandle f) override {
    tick();
    return FsOps::sync(f);
  }
  std::expected<void, platform::IoError> rename(const fs::path& a, const fs::path& b) override {
    tick();
    return FsOps::rename(a, b);
  }
  std::expected<void, platform::IoError> symlink(const fs::path& a, const fs::path& b) override {
    tick();
    return FsOps::symlink(a, b);
  }
  std::expected<void, platform::IoError> remove(const fs::path& p) override {
    tick();
    return FsOps::remove(p);
  }
  std::expected<void, platform::IoError> remove_dir(const fs::path& p) override {
    tick();
    return FsOps::remove_dir(p);
  }
  std::expected<void, platform::IoError> make_dir(const fs::path& p) override {
    tick();
    return FsOps::make_dir(p);
  }

 private:
  void tick() {
    // Runs before the real call, so the call numbered at has not happened when the process dies.
    // SIGKILL cannot be caught, which means no destructor or error path gets to tidy up, much as
    // in a power cut for the process.
    if (++count_ == at_) ::raise(SIGKILL);
  }
  int at_;
  int count_ = 0;
};

TEST(InstallRelease, AKillAtAnyFileCallLeavesAWholeVersionAndTheNextInstallSucceeds) {
  Root r;
  const auto archive = release_archive("1.0.2");
  std::set<std::string> seen;
  int at = 1;
  // Moves the kill one call further each round. The root is not reset in between, so each install
  // also has to cope with what the killed ones before it left behind.
  for (;; ++at) {
    // Keeps the test from looping forever should the install never get through.
    ASSERT_LT(at, 500) << "the install never finished";
    const pid_t child = ::fork();
    // The child leaves through _exit in either case, so it does not run the destructors of objects
    // it shares with the parent, such as the scratch folder.
    if (child == 0) {
      KillingFsOps ops(at);
      auto done = install_release({r.root, ops}, archive, "1.0.2", "corvane", r.running);
      ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const auto prints = r.current_prints();
    // Old or new are both fine, depending on whether the switch had happened. Empty text would
    // mean that current leads to nothing that runs.
    ASSERT_TRUE(prints == "1.0.1\n" || prints == "1.0.2\n") << "killed at file call " << at << ": " << prints;
    seen.insert(prints);
    // A normal exit means at went past the last file call, so this install was not interrupted and
    // must have succeeded.
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  EXPECT_EQ(seen, (std::set<std::string>{"1.0.1\n", "1.0.2\n"}));
  // Guards the test itself: if the install did not go through the given file operations, the first
  // child would finish at once and nothing would have been killed.
  EXPECT_GT(at, 10);

  // Interrupted installs leave staging folders, spare link names and whole unused folders:
  // the next install clears them, keeping the running folder and the one `current` names.
  auto before = current_version_folder(r.root);
  ASSERT_TRUE(before);
  // Made by hand so that at least one staging folder is certain to be there, wherever the kills
  // happened to fall.
  ASSERT_TRUE(::mkdir((r.root / "versions" / ".staging-left").c_str(), 0700) == 0);
  auto folder = install_release({r.root}, release_archive("1.0.3"), "1.0.3", "corvane", r.running);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(r.current_prints(), "1.0.3\n");
  // Three folders this time: the running one, the one current named before this install, and the
  // new one. In the first install test the first two were the same folder.
  EXPECT_EQ(r.names(r.root / "versions"),
            (std::set<std::string>{"1.0.1-aaaa", before->filename().string(), folder->filename().string()}));
  EXPECT_EQ(r.names(r.root), (std::set<std::string>{"current", "versions"}));
}

TEST(InstallCheckedRelease, FromTheFeedStandInOnlyASignedReleaseFromAnInstallRoot) {
  testing::FeedStandIn feed;
  Root r;
  const auto archive = release_archive("1.0.2");
  feed.publish("/corvane/release/manifest.json", "1.0.2", std::string(archive.begin(), archive.end()));
  const auto config = feed.config();
  // The two-argument form is enough here, since the release offered is newer than the running
  // version.
  Updater updater(config, config.feed_base + "/corvane/release/manifest.json");
  auto found = updater.check();
  ASSERT_TRUE(found && *found) << (found ? "none" : found.error());
  auto bytes = updater.download(**found);
  ASSERT_TRUE(bytes) << bytes.error();

  // The bytes are good, but the given program lies outside the root's versions folder, so the
  // install is refused for its place alone.
  auto outside = install_checked_release(config, r.root, r.dir / "build" / "corvane", **found, *bytes,
                                         platform::system_fs_ops());
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), not_in_install_root_text(r.root));

  auto tampered = *bytes;
  // One flipped bit in a copy. The bytes had passed the check in download, so this shows that the
  // install verifies what it is handed once more.
  tampered[tampered.size() / 2] ^= 1;
  auto refused = install_checked_release(config, r.root, r.running / "corvane", **found, tampered,
                                         platform::system_fs_ops());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("the release's signature does not check out")) << refused.error();
  EXPECT_EQ(r.current_prints(), "1.0.1\n");

  auto program = install_checked_release(config, r.root, r.running / "corvane", **found, *bytes,
                                         platform::system_fs_ops());
  ASSERT_TRUE(program) << program.error();
  // The path handed back goes through current and not into the new version folder.
  EXPECT_EQ(*program, r.root / "current" / "corvane");
  EXPECT_EQ(r.current_prints(), "1.0.2\n");
}


// The first install of an empty root, through the packaging program: only a release signed with
// the given key is laid out, and then exactly as an update lays it out.
TEST(FirstInstall, LaysOutASignedReleaseInAnEmptyRoot) {
  platform::testing::ScratchDir dir;
  // Two independent keys: the release is signed with the first, and the second stands for a key
  // that did not sign it.
  const auto key = testing::SignerKey::make(dir / "key");
  const auto other = testing::SignerKey::make(dir / "other");
  const auto archive = release_archive("1.0.1");
  write_bytes(dir / "release.tar.gz", std::string(archive.begin(), archive.end()));
  const auto signature = key.sign(dir / "release.tar.gz");
  const auto root = dir / "app";
  auto install = [&](const std::string& pubkey) {
    return run_tool({CORVANE_FIRST_INSTALL, (dir / "release.tar.gz").string(), "1.0.1", signature, pubkey, root.string()});
  };

  // The wrong key comes first, so the same root must still be fit for the proper install that
  // follows.
  EXPECT_EQ(install(other.pubkey).code, 1);
  EXPECT_FALSE(fs::exists(root / "current"));

  auto ran = install(key.pubkey);
  ASSERT_EQ(ran.code, 0);
  // The program prints the path through current, followed by a newline, and nothing else on
  // standard output.
  EXPECT_EQ(ran.out, (root / "current" / "corvane").string() + "\n");
  EXPECT_EQ(run_tool({(root / "current" / "corvane").string()}).out, "1.0.1\n");
  auto folder = current_version_folder(root);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->filename().string().starts_with("1.0.1-"));
  EXPECT_TRUE(fs::is_regular_file(*folder / "quillmoor-corvaned"));
  // The fresh layout has to be recognised by the same lookup that updates use, or the first update
  // could not find the running folder.
  EXPECT_EQ(running_version_folder(root, root / "current" / "corvane"), folder);
}

}  // namespace
}  // namespace host_updates

namespace host_updates {
namespace {

// A kill while the update downloads leaves nothing on disk but what ran before, and the next
// install downloads again and succeeds.
TEST(InstallAppUpdate, AKillInTheMiddleOfTheDownloadLeavesTheOldVersionWhole) {
  testing::FeedStandIn feed;
  Root r;
  const auto archive = release_archive("1.0.2", 1 << 20);
  feed.publish("/corvane/release/manifest.json", "1.0.2", std::string(archive.begin(), archive.end()));
  const auto config = feed.config();
  platform::testing::FakeEnvironment env;
  // All three paths lead into the scratch folder, so the recovery record is looked for there and
  // not in the real home.
  env.vars["HOME"] = r.dir.path().string();
  env.vars["XDG_CONFIG_HOME"] = (r.dir / "config").string();
  env.vars["XDG_DATA_HOME"] = (r.dir / "data").string();

  // Downloading and installing are the real thing, while stopping, restarting, relaunching and
  // logging do nothing. Each call builds a fresh set that differs only in emit, through which the
  // child gets its chance to die.
  auto services = [&](std::function<void(const UpdateProgress&)> emit) {
    InstallServices s;
    s.running_version = "1.0.1";
    s.env = &env;
    s.emit = std::move(emit);
    s.download = [config](const FoundUpdate& u, const ChunkCallback& on_chunk) {
      return Updater(config, {}).download(u, on_chunk);
    };
    s.prepare = s.stop_daemon = s.restart_daemon = []() -> StepResult { return {}; };
    s.run_installer = [&](const FoundUpdate& u, std::span<const std::uint8_t> bytes) {
      return install_checked_release(config, r.root, r.running / "corvane", u, bytes, platform::system_fs_ops());
    };
    s.relaunch = [](const fs::path&) {};
    s.record = [](std::string_view, std::optional<std::string>) {};
    s.warn = [](std::string_view, std::string_view) {};
    return s;
  };
  auto found = [&](PendingUpdate& pending) {
    auto checked = Updater(config, config.feed_base + "/corvane/release/manifest.json").check();
    EXPECT_TRUE(checked && *checked);
    // Filled in by a direct check, standing in for the earlier check that normally leaves the
    // update pending.
    if (checked && *checked) pending.update = **checked;
  };

  // Only the child's copy is ever raised, since fork gives it its own memory.
  int chunks = 0;
  const pid_t child = ::fork();
  if (child == 0) {
    PendingUpdate pending;
    found(pending);
    (void)install_app_update(false, pending, services([&](const UpdateProgress& p) {
      // The order of the tests matters: chunks goes up only for download progress with bytes in
      // it, so the kill comes at the second such report, with part of the archive received.
      if (p.phase == UpdatePhase::Downloading && p.downloaded_bytes > 0 && ++chunks == 2) ::raise(SIGKILL);
    }));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Had the download finished in fewer reports, the child would have left with _exit and this
  // would catch it.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the download ended before its second chunk";
  EXPECT_EQ(r.current_prints(), "1.0.1\n");
  // No recovery record may exist yet, because the installed version has not been touched at this
  // point.
  EXPECT_EQ(read_recovery_record(env), std::nullopt);

  // The child's pending update died with it, so the parent checks again and downloads from the
  // start.
  PendingUpdate pending;
  found(pending);
  auto done = install_app_update(false, pending, services([](const UpdateProgress&) {}));
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(r.current_prints(), "1.0.2\n");
}

}  // namespace
}  // namespace host_updates

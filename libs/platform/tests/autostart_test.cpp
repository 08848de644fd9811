/*
 * Exercises how a per-user background service is located, registered for log-on, stopped and
 * started on Linux. Processes and environment variables come from FakeSystemOps and
 * FakeEnvironment, while files, folders and links are real. Tests that need a whole program folder
 * build an Install, shape its process table and files, call the code through system(), then read
 * back the files and what the fake recorded as killed and started. Two files carry the
 * registration: the marker, which holds the path of the registered executable, and the desktop
 * entry, whose Exec line starts it. Restarting and registering both use the marker to learn which
 * running processes belong to this install.
 */
#include "fake_environment.hpp"
#include "platform/autostart.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "captured_log.hpp"
#include "fake_system_ops.hpp"
#include "scratch_dir.hpp"

namespace platform::autostart {
namespace {

namespace fs = std::filesystem;
using testing::FakeSystemOps;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

using testing::FakeEnvironment;

// chmod sets the bits exactly, whatever the umask, so a test that asks for 0775 really gets a
// group-writable file. Passing 0644 gives a file that exists but cannot be executed.
void make_executable(const fs::path& path, unsigned mode = 0755) {
  write_file(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), mode);
}

// A program folder with the host and the service beside it, and private XDG folders.
struct Install {
  // Must stay above bin and daemon: members are initialised in the order of their declaration, and
  // both paths are built from this one.
  ScratchDir scratch;
  FakeEnvironment env;
  FakeSystemOps ops;
  fs::path bin = scratch / "bin";
  fs::path daemon = bin / "quillmoor-corvaned";
  fs::path marker;

  // The marker belongs under local and the desktop entry under roaming, so a file written below
  // the wrong variable is noticed. Neither folder is made here, which leaves it to the code under
  // test to create what it writes into.
  Install() {
    fs::create_directories(bin);
    make_executable(bin / "corvane");
    make_executable(daemon);
    ops.self = bin / "corvane";
    env.vars["HOME"] = scratch.path().string();
    env.vars["XDG_DATA_HOME"] = (scratch / "local").string();
    env.vars["XDG_CONFIG_HOME"] = (scratch / "roaming").string();
    marker = scratch / "local" / "Quillmoor" / "Corvane" / "autostart" / "quillmoor-corvaned.autostart";
  }
  // Calls made through the result are recorded in ops, which is where the tests look for killed
  // and started processes.
  System system() { return System{ops, env}; }
  void put_marker(const std::string& content) {
    fs::create_directories(marker.parent_path());
    write_file(marker, content);
  }
};

// Folds both outcomes into one string, so a single comparison covers them and a failing test
// prints the error's message instead of a bare false.
std::string text_of(const std::expected<void, AutostartError>& result) {
  return result ? "ok" : result.error().text();
}

std::string text_of(const std::expected<fs::path, AutostartError>& result) {
  return result ? "ok" : result.error().text();
}

TEST(DaemonFileName, PlainOrWithAHyphenatedSuffix) {
  // After the plain name only a hyphen with at least one more character may follow. A trailing
  // hyphen alone therefore fails, and so does a dot, which keeps the marker's own file name from
  // passing as a program. Letter case counts.
  const std::pair<const char*, bool> cases[] = {
      {"quillmoor-corvaned", true},
      {"quillmoor-corvaned-x86_64-unknown-linux-gnu", true},
      {"quillmoor-corvaned-", false},
      {"quillmoor-corvaned.autostart", false},
      {"quillmoor-corvaned.exe", false},
      {"quillmoor-corvanedx", false},
      {"Quillmoor-corvaned", false},
      {"quillmoor-corvan", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_daemon_file_name(name), expected) << name;
}

TEST(FindDaemonExecutable, PrefersThePlainNameAndAcceptsASuffixedOne) {
  Install install;
  EXPECT_EQ(find_daemon_executable(install.ops), install.daemon);

  // With the plain file gone, two near misses remain: the first has a name that does not fit, the
  // second a fitting name but no execute bit. Neither may be returned.
  fs::remove(install.daemon);
  write_file(install.bin / "quillmoor-corvaned.autostart", "");
  make_executable(install.bin / "quillmoor-corvaned-notes", 0644);  // not executable
  EXPECT_EQ(find_daemon_executable(install.ops), std::nullopt);

  const auto suffixed = install.bin / "quillmoor-corvaned-x86_64-unknown-linux-gnu";
  make_executable(suffixed);
  EXPECT_EQ(find_daemon_executable(install.ops), suffixed);
  EXPECT_EQ(daemon_image_name({}, install.ops), "quillmoor-corvaned-x86_64-unknown-linux-gnu");

  // Without the program's own path there is no folder to search, so the lookup finds nothing and
  // the image name falls back to the plain one.
  install.ops.self.reset();
  EXPECT_EQ(find_daemon_executable(install.ops), std::nullopt);
  EXPECT_EQ(daemon_image_name({}, install.ops), "quillmoor-corvaned");
}

TEST(AutostartMarker, MatchesThePathExactly) {
  struct Case {
    const char* label;
    std::optional<std::string> content;  // none: no marker file
    const char* path;
    bool matches;
  };
  // A marker that is absent, blank or not UTF-8 names no path and so matches everything. Otherwise
  // the surrounding white space is dropped and the rest must equal the path byte for byte. In the
  // last row C3 89 and C3 A9 are the capital and small form of the same accented letter, and they
  // still differ.
  const Case cases[] = {
      {"no marker", std::nullopt, "/opt/q/quillmoor-corvaned", true},
      {"empty marker", "", "/anything", true},
      {"blank marker", " \n\t", "/anything", true},
      {"not UTF-8", "/opt/\xFF", "/anything", true},
      {"padded", " /opt/q/quillmoor-corvaned\n", "/opt/q/quillmoor-corvaned", true},
      {"another letter case names another file", "/Opt/Q/Quillmoor-Corvaned", "/opt/q/quillmoor-corvaned", false},
      {"another path", "/opt/other/quillmoor-corvaned", "/opt/q/quillmoor-corvaned", false},
      {"a prefix only", "/opt/q/quillmoor-corvaned", "/opt/q/quillmoor-corvaned-x", false},
      {"non-ASCII letters compare exactly", "/opt/\xC3\x89/quillmoor-corvaned", "/opt/\xC3\xA9/quillmoor-corvaned",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    if (c.content) install.put_marker(*c.content);
    EXPECT_EQ(autostart_marker_matches(c.path, install.env), c.matches);
    // Existence depends on the file alone: a blank or unreadable marker exists, although it
    // matches every path as a missing one does.
    EXPECT_EQ(*autostart_marker_exists(install.env), c.content.has_value());
  }
}

TEST(AutostartMarker, IsWrittenWholeWithoutALineBreak) {
  Install install;
  ASSERT_EQ(text_of(write_autostart_marker(install.marker, "/opt/q/quillmoor-corvaned")), "ok");
  EXPECT_EQ(read_file(install.marker), "/opt/q/quillmoor-corvaned");
  // The listing holds one name only, so no temporary file may stay behind after the write.
  EXPECT_EQ(testing::names_in(install.marker.parent_path()), std::vector<std::string>{"quillmoor-corvaned.autostart"});
  EXPECT_EQ(read_autostart_marker(install.env), "/opt/q/quillmoor-corvaned");

  // A plain file stands where the marker's folder would have to be. The error names that folder,
  // not the marker below it, because making the folder is the step that fails.
  write_file(install.scratch / "blocker", "");
  auto blocked = write_autostart_marker(install.scratch / "blocker" / "m", "x");
  EXPECT_EQ(text_of(blocked), "filesystem error at " + (install.scratch / "blocker").string() +
                                  ": File exists (os error 17)");
}

TEST(AutostartMarker, WritersAtOnceEachReplaceItWhole) {
  // Two instances sharing the folder once shared one temporary name, and one's write failed or
  // moved the other's half-written file into place.
  Install install;
  // Both threads count into this, so it has to be atomic.
  std::atomic<int> failures = 0;
  auto writer = [&](std::string content) {
    for (int i = 0; i < 200; ++i)
      if (!write_autostart_marker(install.marker, content)) ++failures;
  };
  // The two contents differ in letter and in length, so a mixed, cut-off or overlong file equals
  // neither of them.
  std::thread a(writer, std::string(3000, 'a'));
  std::thread b(writer, std::string(5000, 'b'));
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  // Which thread writes last is not fixed, so either content is accepted, but only in full.
  const std::string last = read_file(install.marker);
  EXPECT_TRUE(last == std::string(3000, 'a') || last == std::string(5000, 'b'));
  EXPECT_EQ(testing::names_in(install.marker.parent_path()), std::vector<std::string>{"quillmoor-corvaned.autostart"});
}

TEST(AutostartPaths, AnInstanceNameSuffixesTheMarkerAndTheEntry) {
  Install install;
  // The name is trimmed and put in lower case before use: " Work " becomes work in both file names
  // and in the Exec line.
  install.env.vars["QUILLMOOR_CORVANE_INSTANCE"] = " Work ";
  EXPECT_EQ(*autostart_marker_path(install.env), install.marker.parent_path() / "quillmoor-corvaned-work.autostart");
  EXPECT_EQ(*autostart_entry_path(install.env),
            install.scratch / "roaming" / "autostart" / "com.pembertal.quillmoor-corvaned-work.desktop");
  ASSERT_EQ(text_of(daemon_autostart({install.daemon}, install.system())), "ok");
  EXPECT_EQ(read_file(install.marker.parent_path() / "quillmoor-corvaned-work.autostart"), install.daemon.string());
  // Started at log-on, the service serves the instance whose entry it is.
  const std::string entry =
      read_file(install.scratch / "roaming" / "autostart" / "com.pembertal.quillmoor-corvaned-work.desktop");
  // The line breaks at both ends make this match the complete Exec line. The variable is set
  // through env because a process started at log-on would not otherwise know its instance.
  EXPECT_NE(entry.find("\nExec=env QUILLMOOR_CORVANE_INSTANCE=work \"" + install.daemon.string() + "\"\n"),
            std::string::npos)
      << entry;
  // The files of the unnamed instance must not appear, or registering one instance would overwrite
  // the registration of another.
  EXPECT_FALSE(fs::exists(install.marker));
  EXPECT_FALSE(fs::exists(install.scratch / "roaming" / "autostart" / "com.pembertal.quillmoor-corvaned.desktop"));
}

// An installed service is started at log-on through `current`, so the entry follows updates;
// the marker keeps the file the running processes show.
TEST(AutostartPaths, TheEntryOfAnInstalledServiceNamesItThroughCurrent) {
  Install install;
  const auto root = install.scratch / "app";
  const auto installed = root / "versions" / "1.0.1-a" / "quillmoor-corvaned";
  fs::create_directories(installed.parent_path());
  make_executable(installed);
  // The link's target is relative and is resolved from the folder that holds the link, so it leads
  // to root/versions/1.0.1-a.
  fs::create_directory_symlink("versions/1.0.1-a", root / "current");
  ASSERT_EQ(text_of(daemon_autostart({installed}, install.system())), "ok");
  EXPECT_EQ(read_file(install.marker), installed.string());
  const std::string entry = read_file(*autostart_entry_path(install.env));
  EXPECT_NE(entry.find("\nExec=\"" + (root / "current" / "quillmoor-corvaned").string() + "\"\n"), std::string::npos)
      << entry;

  // Elsewhere, or when `current` names another folder, the file keeps its own name.
  EXPECT_EQ(through_current_link(install.daemon), install.daemon);
  // Once `current` leads to 1.0.2-b, a path through it would no longer reach the file in 1.0.1-a,
  // so the versioned path has to come back unchanged.
  fs::create_directories(root / "versions" / "1.0.2-b");
  fs::remove(root / "current");
  fs::create_directory_symlink("versions/1.0.2-b", root / "current");
  EXPECT_EQ(through_current_link(installed), installed);
}

TEST(AutostartPaths, FollowTheXdgFoldersAndNeedThem) {
  Install install;
  EXPECT_EQ(*autostart_entry_path(install.env),
            install.scratch / "roaming" / "autostart" / "com.pembertal.quillmoor-corvaned.desktop");
  EXPECT_EQ(*legacy_task_xml_path(install.env), install.marker.parent_path() / "quillmoor-corvaned.task.xml");
  // With neither HOME nor the XDG variables set, no path can be built. The path and existence
  // functions report that as an error, while reading the marker gives the same empty result as
  // having no marker.
  FakeEnvironment nobody;
  EXPECT_EQ(autostart_marker_path(nobody).error().text(), "could not resolve home directory for the current user");
  EXPECT_EQ(autostart_marker_exists(nobody).error().text(), "could not resolve home directory for the current user");
  EXPECT_EQ(read_autostart_marker(nobody), std::nullopt);
}

TEST(DesktopEntry, QuotesAndEscapesTheExecutable) {
  // The expected values are raw strings, showing the characters as they stand in the file. Two
  // layers of escaping apply: quoting puts a backslash before a quote, a dollar sign, a backtick
  // or a backslash, then the entry's string format doubles each backslash. A quote thus gains two
  // backslashes, and one backslash becomes four. A percent sign is doubled because %f and the like
  // are field codes in Exec, and line breaks and tabs become \n and \t.
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/q/quillmoor-corvaned", R"("/opt/q/quillmoor-corvaned")"},
      {"/home/a b/quillmoor-corvaned", R"("/home/a b/quillmoor-corvaned")"},
      {"/x/\"q\"", R"("/x/\\"q\\"")"},
      {"/x/$HOME/`id`", R"("/x/\\$HOME/\\`id\\`")"},
      {"/x\\y", R"("/x\\\\y")"},
      {"/100%/%f", R"("/100%%/%%f")"},
      {"/a\nb\tc", R"("/a\nb\tc")"},
  };
  for (const auto& [path, argument] : cases) EXPECT_EQ(exec_argument(path), argument) << path;

  EXPECT_EQ(desktop_entry_text("/opt/q/quillmoor-corvaned"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quillmoor Corvane background service\n"
            "Exec=\"/opt/q/quillmoor-corvaned\"\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(ProcessProbe, CountsOnlyLiveProcessesOfThisUserStartedFromThePath) {
  FakeSystemOps ops;
  const AutostartOptions options{"/opt/q/quillmoor-corvaned"};
  struct Case {
    const char* label;
    ProcessInfo entry;
    bool running;
  };
  // Each entry gives process id, user id, zombie flag and executable path. Every row after the
  // first departs from it in one respect that must rule the process out. The path is compared in
  // full, so a matching file name in another folder is not enough.
  const Case cases[] = {
      {"ours", {10, 1000, false, "/opt/q/quillmoor-corvaned"}, true},
      {"ours, from another install or profile", {16, 1000, false, "/elsewhere/quillmoor-corvaned"}, false},
      {"ours, from a copy in another letter case", {17, 1000, false, "/opt/Q/quillmoor-corvaned"}, false},
      {"ours, serving another instance", {18, 1000, false, "/opt/q/quillmoor-corvaned"}, false},
      {"another user's", {11, 0, false, "/opt/q/quillmoor-corvaned"}, false},
      {"a zombie of ours", {12, 1000, true, "/opt/q/quillmoor-corvaned"}, false},
      {"the 15-character command name", {13, 1000, false, "/opt/q/quillmoor-corvan"}, false},
      {"a suffixed copy", {14, 1000, false, "/opt/q/quillmoor-corvaned-x86_64"}, false},
      {"unreadable executable", {15, 1000, false, ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ops.table = std::vector<ProcessInfo>{c.entry};
    // Process 18 has the same user and path as the first row, so only this instance name sets it
    // apart from the unnamed instance that is asking.
    ops.instances = {{18, "work"}};
    EXPECT_EQ(*probe_daemon_process(options, ops), c.running);
    ops.killed.clear();
    kill_daemon_processes(std::vector<fs::path>{"/opt/q/quillmoor-corvaned"}, ops);
    // Killing has to apply the same filter as probing; if it were looser, it would end processes
    // that the probe does not count as ours.
    EXPECT_EQ(ops.killed.size(), c.running ? 1u : 0u);
  }
  // Seen from that instance, only its own service counts.
  FakeEnvironment work;
  // The variable is normalised here too, so "Work" selects process 18, recorded as work. Process
  // 10 has no recorded instance and is spared.
  work.vars["QUILLMOOR_CORVANE_INSTANCE"] = "Work";
  ops.table = std::vector<ProcessInfo>{{10, 1000, false, "/opt/q/quillmoor-corvaned"},
                                       {18, 1000, false, "/opt/q/quillmoor-corvaned"}};
  ops.killed.clear();
  kill_daemon_processes(std::vector<fs::path>{"/opt/q/quillmoor-corvaned"}, ops, work);
  EXPECT_EQ(ops.killed, std::vector<long>{18});
  // A table that cannot be listed is an error, not an answer of "not running". It is reported
  // under the name process-probe with no exit code, since no command ran.
  ops.table = std::unexpected(std::string("could not list /proc: Permission denied"));
  EXPECT_EQ(probe_daemon_process(options, ops).error().text(),
            "autostart command `process-probe` failed (exit None): could not list /proc: Permission denied");
}

TEST(StopWait, ProbesUpToTwentyFiveTimesAndGivesUpAfterThreeFailuresInARow) {
  using Table = FakeSystemOps::Table;
  const Table up = std::vector<ProcessInfo>{{7, 1000, false, "/opt/q/quillmoor-corvaned"}};
  const Table gone = std::vector<ProcessInfo>{};
  const Table broken = std::unexpected(std::string("probe broke"));
  struct Case {
    const char* label;
    std::vector<Table> probes;  // then `fallback`
    Table fallback;
    StopWait result;
    int listings;
  };
  // Scripted listings are used up first, then the fallback answers the rest. 24 times up and then
  // gone makes 25 probes, the last one allowed. One up and three broken ones stop at the fourth.
  // In the reset row each pair of failures is followed by a success, so the count never reaches
  // three and all 25 probes run.
  const Case cases[] = {
      {"gone at once", {}, gone, StopWait::Exited, 1},
      {"gone at the third check", {up, up}, gone, StopWait::Exited, 3},
      {"gone at the last check", std::vector<Table>(24, up), gone, StopWait::Exited, 25},
      {"never gone", {}, up, StopWait::StillRunning, 25},
      {"three failures in a row", {up}, broken, StopWait::Unverifiable, 4},
      {"a success resets the failures", {broken, broken, up, broken, broken, up}, up, StopWait::StillRunning, 25},
      {"two failures, then gone", {broken, broken}, gone, StopWait::Exited, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::CapturedLog log;
    FakeSystemOps ops;
    ops.script.assign(c.probes.begin(), c.probes.end());
    ops.table = c.fallback;
    EXPECT_EQ(wait_for_daemon_exit(std::vector<fs::path>{"/opt/q/quillmoor-corvaned"}, ops), c.result);
    EXPECT_EQ(ops.listings, c.listings);
    // The 200 ms pauses lie between probes, with none after the last: 25 probes sleep 24 times,
    // 4.8 seconds in all, and a process gone at once costs no wait.
    EXPECT_EQ(ops.sleeps_ms, std::vector<long>(static_cast<std::size_t>(c.listings - 1), 200));
    // Only giving up on the probe is logged, with the last error attached. Running out of attempts
    // is told by the result alone.
    if (c.result == StopWait::Unverifiable) {
      ASSERT_EQ(log.events.size(), 1u);
      EXPECT_EQ(log.events[0].level, log::Level::Debug);
      EXPECT_EQ(log.events[0].target, "quillmoor_platform::autostart::linux");
      EXPECT_EQ(log.events[0].message, "daemon stop-wait probe failing repeatedly; giving up on confirmation");
      EXPECT_EQ(log.events[0].fields,
                (std::vector<std::pair<std::string, std::string>>{
                    {"error", "autostart command `process-probe` failed (exit None): probe broke"}}));
    } else {
      EXPECT_TRUE(log.events.empty());
    }
  }
}

TEST(StopDaemon, StopsTheServiceOfTheLocatedExecutable) {
  Install install;
  // The renamed file shows that stopping works from the executable actually found: its suffixed
  // name selects the processes and appears in the messages.
  fs::rename(install.daemon, install.bin / "quillmoor-corvaned-x86_64");
  install.ops.table = std::vector<ProcessInfo>{install.ops.own(40, install.bin / "quillmoor-corvaned-x86_64"),
                                               install.ops.own(41, "/usr/bin/quillmoor-corvaned"),
                                               {42, 0, false, install.bin / "quillmoor-corvaned-x86_64"}};
  // The fake records kills but leaves the table as it is until kills_take_effect is set, so
  // process 40 stays visible and the wait runs out. Process 41 has another path and 42 another
  // user, so neither is killed.
  EXPECT_EQ(text_of(stop_daemon(install.system())),
            "background service did not stop cleanly: quillmoor-corvaned-x86_64 is still running after a forced "
            "stop; close Corvane completely or restart your computer, then try again");
  EXPECT_EQ(install.ops.killed, std::vector<long>{40});

  install.ops.killed.clear();
  install.ops.kills_take_effect = true;
  EXPECT_EQ(text_of(stop_daemon(install.system())), "ok");
  EXPECT_EQ(install.ops.killed, std::vector<long>{40});

  // When the table cannot be read, the stop must not count as a success: the exit is unconfirmed,
  // and the message says so instead of claiming that the service still runs.
  install.ops.table = std::unexpected(std::string("no /proc"));
  EXPECT_EQ(text_of(stop_daemon(install.system())),
            "background service did not stop cleanly: the system could not verify that quillmoor-corvaned-x86_64 "
            "exited; restart your computer, then try again");
}

TEST(RestartDaemon, StartsTheMarkedExecutableOnlyWhenItIsATrustedServiceExecutable) {
  struct Case {
    const char* label;
    std::optional<std::string> marker;  // "{other}" and "{suffixed}" stand for second valid copies
    bool expect_other;
    bool re_registered;
    bool trusted = true;
  };
  // Three outcomes are possible. Without a marker, the service beside the program starts and
  // nothing is written. An accepted marker decides what starts, and both files stay as they were.
  // A refused marker falls back to the service beside the program, and marker and entry are
  // rewritten to name it, so the next log-on does not start the refused path.
  const Case cases[] = {
      {"no marker", std::nullopt, false, false},
      {"unreadable marker", "\xFF", false, true},
      {"a second copy", "{other}", true, false},
      {"a second copy under a suffixed name", "{suffixed}", true, false},
      {"a second copy that others could have planted", "{other}", false, true, false},
      {"a relative path that names the second copy from here", "quillmoor-corvaned", false, true},
      {"a missing file", "/nowhere/quillmoor-corvaned", false, true},
      {"another program", "/bin/sh", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    const auto other = install.scratch / "other" / "quillmoor-corvaned";
    const auto suffixed = install.scratch / "other" / "quillmoor-corvaned-x86_64";
    fs::create_directories(other.parent_path());
    make_executable(other);
    make_executable(suffixed);
    const auto entry = *autostart_entry_path(install.env);
    // The fake answers the question of trust from this list, so the second copy is refused
    // although it exists, is executable and has a valid name.
    if (!c.trusted) install.ops.untrusted.push_back(other);
    std::string named;
    if (c.marker) {
      named = *c.marker == "{other}" ? other.string() : *c.marker == "{suffixed}" ? suffixed.string() : *c.marker;
      install.put_marker(named);
      // The entry starts out naming the same path as the marker, so the checks below can tell
      // whether it was rewritten or left alone.
      fs::create_directories(entry.parent_path());
      write_file(entry, desktop_entry_text(named));
    }
    // From the second copy's folder the relative marker would reach a real executable, so its
    // refusal can only come from being relative. The old folder is restored before the assertion,
    // because a failed ASSERT leaves the test at once and later tests would run inside a scratch
    // folder that is being removed.
    const auto cwd = fs::current_path();
    fs::current_path(other.parent_path());
    const auto restarted = restart_daemon(install.system());
    fs::current_path(cwd);
    ASSERT_EQ(text_of(restarted), "ok");
    const fs::path chosen = c.expect_other ? fs::path(named) : install.daemon;
    EXPECT_EQ(*restarted, chosen);
    EXPECT_EQ(install.ops.started, std::vector<fs::path>{chosen});
    if (c.re_registered) {
      EXPECT_EQ(read_file(install.marker), install.daemon.string());
      EXPECT_EQ(read_file(entry), desktop_entry_text(install.daemon));
    } else if (!c.marker) {
      EXPECT_FALSE(fs::exists(install.marker));
      EXPECT_FALSE(fs::exists(entry));
    } else {
      EXPECT_EQ(read_file(install.marker), named);
      EXPECT_EQ(read_file(entry), desktop_entry_text(named));
    }
  }
}

TEST(TrustedExecutable, OnlyAFileNoOtherUserCanHavePutThere) {
  // The temporary folder is writable by everyone, so the cases live beside the test program.
  const fs::path base = fs::current_path() / ("trust-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  ::chmod(base.c_str(), 0755);
  make_executable(base / "probe");
  // Trust depends on the folders above as well. If even an ordinary file is refused here, the rows
  // that expect true cannot hold, so the test is skipped. The folder is removed first because
  // GTEST_SKIP returns.
  if (!is_trusted_executable(base / "probe", ::geteuid())) {
    fs::remove_all(base);
    GTEST_SKIP() << "the folders above " << base << " are writable by others, so nothing below is trusted";
  }
  ScratchDir scratch;
  make_executable(scratch / "quillmoor-corvaned");
  // Only the folder gets the given mode, while the file inside stays at 0755, so a refusal is due
  // to the folder alone.
  auto folder = [&](const char* name, unsigned mode) {
    fs::create_directories(base / name);
    make_executable(base / name / "quillmoor-corvaned");
    ::chmod((base / name).c_str(), mode);
    return base / name / "quillmoor-corvaned";
  };
  struct Case {
    const char* label;
    fs::path path;
    bool trusted;
  };
  // The folder() calls run while this table is being built; the link and the files with odd modes
  // are made just after it, before anything is checked. The sticky bit limits who may delete or
  // rename entries, not who may add them, so such a folder is refused like any other that everyone
  // can write to.
  std::vector<Case> cases = {
      {"ours, in folders only root and we can write", folder("plain", 0755), true},
      {"a root-owned system program", "/usr/bin/env", true},
      {"a folder writable by the group", folder("group", 0775), false},
      {"a folder writable by everyone", folder("world", 0777), false},
      {"a sticky folder writable by everyone", folder("sticky", 01777), false},
      {"under the temporary folder", scratch / "quillmoor-corvaned", false},
      {"a link to a file under the temporary folder", base / "plain" / "link", false},
      {"a file writable by the group", base / "plain" / "group-writable", false},
      {"a file nobody may execute", base / "plain" / "not-executable", false},
      {"a folder", base / "plain", false},
      {"missing", base / "plain" / "missing", false},
  };
  // The link itself lies in an acceptable folder, but its target does not, so the check has to
  // judge the file it leads to.
  fs::create_symlink(scratch / "quillmoor-corvaned", base / "plain" / "link");
  make_executable(base / "plain" / "group-writable", 0775);
  make_executable(base / "plain" / "not-executable", 0644);
  // Only root can give a file away, so this row exists only in a run as root; it is also why the
  // cases are in a vector and not an array.
  if (::geteuid() == 0) {
    make_executable(base / "plain" / "others");
    ASSERT_EQ(::chown((base / "plain" / "others").c_str(), 65534, 65534), 0);
    cases.push_back({"a file of another user", base / "plain" / "others", false});
  }
  for (const auto& c : cases) EXPECT_EQ(is_trusted_executable(c.path, ::geteuid()), c.trusted) << c.label;
  for (const char* name : {"group", "world", "sticky"}) ::chmod((base / name).c_str(), 0755);
  fs::remove_all(base);
}

TEST(RestartDaemon, StopsTheLocatedAndTheMarkedServiceAndNoOtherCopy) {
  Install install;
  const auto marked = install.scratch / "old" / "quillmoor-corvaned";
  const auto elsewhere = install.scratch / "other-profile" / "quillmoor-corvaned";
  for (const auto& copy : {marked, elsewhere}) {
    fs::create_directories(copy.parent_path());
    make_executable(copy);
  }
  install.put_marker(marked.string());
  // All three processes share user and file name and differ only in folder. Process 50 is stopped
  // as the located service and 51 as the marked one, while 52 belongs to neither path and must
  // survive.
  install.ops.table = std::vector<ProcessInfo>{install.ops.own(50, install.daemon), install.ops.own(51, marked),
                                               install.ops.own(52, elsewhere)};
  install.ops.kills_take_effect = true;
  ASSERT_EQ(text_of(restart_daemon(install.system())), "ok");
  EXPECT_EQ(install.ops.killed, (std::vector<long>{50, 51}));
  EXPECT_EQ(install.ops.started, std::vector<fs::path>{marked});
}

TEST(RestartDaemon, ReportsWhatStopsIt) {
  {
    Install install;
    fs::remove(install.daemon);
    EXPECT_EQ(text_of(restart_daemon(install.system())),
              "daemon executable not resolvable: no service executable next to the program");
  }
  {
    Install install;
    // The program never ran, so there is no exit code: the text says None and takes its detail
    // from the system error.
    install.ops.start_error = IoError::from_os(ENOENT);
    EXPECT_EQ(text_of(restart_daemon(install.system())),
              "autostart command `" + install.daemon.string() + "` failed (exit None): No such file or directory (os error 2)");
  }
  {
    Install install;
    // Kills have no effect here, so the old service never goes away. Nothing may be started then,
    // or two copies would serve the same instance.
    install.ops.table = std::vector<ProcessInfo>{install.ops.own(9, install.daemon)};
    EXPECT_NE(text_of(restart_daemon(install.system())), "ok");
    EXPECT_TRUE(install.ops.started.empty());
  }
}

TEST(DaemonAutostart, RegistersThenStartsTheServiceStoppingARunningOneFirst) {
  Install install;
  const auto legacy = install.marker.parent_path() / "quillmoor-corvaned.task.xml";
  // The service registered before a move runs; another profile's copy of the same name too.
  const auto old = install.scratch / "old" / "quillmoor-corvaned";
  const auto elsewhere = install.scratch / "other-profile" / "quillmoor-corvaned";
  for (const auto& copy : {old, elsewhere}) {
    fs::create_directories(copy.parent_path());
    make_executable(copy);
  }
  // The old marker is the only thing that ties process 30 to this install. It therefore has to be
  // read before the new path is written over it, or the old service would keep running beside the
  // new one.
  install.put_marker(old.string());
  write_file(legacy, "<Task/>");
  install.ops.table = std::vector<ProcessInfo>{install.ops.own(30, old), install.ops.own(31, elsewhere)};
  install.ops.kills_take_effect = true;

  ASSERT_EQ(text_of(daemon_autostart({install.daemon}, install.system())), "ok");
  EXPECT_EQ(read_file(install.marker), install.daemon.string());
  EXPECT_EQ(read_file(*autostart_entry_path(install.env)), desktop_entry_text(install.daemon));
  // Registering also removes the leftover task file next to the marker.
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_EQ(install.ops.killed, std::vector<long>{30});
  EXPECT_EQ(install.ops.started, std::vector<fs::path>{install.daemon});

  // Nothing of ours runs: started without a stop.
  install.ops.table = std::vector<ProcessInfo>{install.ops.own(31, elsewhere)};
  install.ops.killed.clear();
  install.ops.started.clear();
  // No path is given in the options. The result is still install.daemon, which by now is both the
  // marked file and the one beside the program.
  ASSERT_EQ(text_of(daemon_autostart({}, install.system())), "ok");
  EXPECT_TRUE(install.ops.killed.empty());
  EXPECT_EQ(install.ops.started, std::vector<fs::path>{install.daemon});
}

TEST(DaemonAutostart, FailuresKeepTheMarkerAndStartNothingAfterAFailedStop) {
  {
    Install install;
    // The marker is written before the stop is tried, so it already names the new path when the
    // stop fails, and the registration outlives the error.
    install.ops.table = std::vector<ProcessInfo>{install.ops.own(30, install.daemon)};
    EXPECT_EQ(text_of(daemon_autostart({install.daemon}, install.system())),
              "background service did not stop cleanly: quillmoor-corvaned is still running after a forced stop; "
              "close Corvane completely or restart your computer, then try again");
    EXPECT_TRUE(install.ops.started.empty());
    EXPECT_EQ(read_file(install.marker), install.daemon.string());
  }
  {
    Install install;
    // A plain file takes the place of the configuration folder, so the entry cannot be written.
    // That error ends the call before anything is started.
    write_file(install.scratch / "roaming", "");  // the entry's folder cannot be made
    auto result = daemon_autostart({install.daemon}, install.system());
    EXPECT_EQ(text_of(result), "filesystem error at " + (install.scratch / "roaming" / "autostart").string() +
                                   ": File exists (os error 17)");
    EXPECT_TRUE(install.ops.started.empty());
  }
  {
    Install install;
    // Here an unreadable process table does not block the start: the service is launched without a
    // stop. stop_daemon differs, reporting an error for the same table, because it has to confirm
    // an exit.
    install.ops.table = std::unexpected(std::string("no /proc"));
    EXPECT_EQ(text_of(daemon_autostart({install.daemon}, install.system())), "ok");
    EXPECT_TRUE(install.ops.killed.empty());
    EXPECT_EQ(install.ops.started, std::vector<fs::path>{install.daemon});
  }
  {
    // With no home folder the marker has no place, so registration fails with that error, even
    // though a path was given.
    FakeSystemOps ops;
    FakeEnvironment nobody;
    EXPECT_EQ(text_of(daemon_autostart({"/opt/q/quillmoor-corvaned"}, System{ops, nobody})),
              "could not resolve home directory for the current user");
  }
}

}  // namespace
}  // namespace platform::autostart

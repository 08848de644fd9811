// The lifecycle against the real service stand-in: installed beside a stand-in host in a private
// folder, with private HOME and XDG folders, started, restarted and repaired through the
// command dispatcher. The stand-in's copy carries a name of its own so that the forced stops
// here can never reach a service another test runs at the same time.

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "captured_log.hpp"
#include "host_app/commands.hpp"
#include "host_lifecycle/bootstrap.hpp"
#include "host_lifecycle/services.hpp"
#include "platform/autostart.hpp"
#include "scratch_dir.hpp"

extern char** environ;

namespace host_lifecycle {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_file;
using Strings = std::vector<std::string>;

// Real processes take real time: poll for what they do, with a generous bound.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The real system, but for where the program itself lives.
class InstalledOps : public platform::autostart::SystemOps {
 public:
  explicit InstalledOps(fs::path host) : host_(std::move(host)) {}
  std::optional<fs::path> current_executable() override { return host_; }

 private:
  fs::path host_;
};

class ServiceProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Detached services would otherwise end up with the system's first process; here they
    // come back to us, so that the test can reap them and prove that nothing was left.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }

  void SetUp() override {
    for (const char* name : {"bin", "home", "config", "data", "runtime"}) fs::create_directories(scratch_ / name);
    ::chmod((scratch_ / "runtime").c_str(), 0700);
    ::setenv("HOME", (scratch_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (scratch_ / "runtime").c_str(), 1);
    ::unsetenv("QUILLMOOR_CORVANE_INSTANCE");
    fs::copy_file(CORVANE_SERVICE_SIM_EXE, daemon_);
    platform::testing::write_file(scratch_ / "bin" / "corvane", "");
  }

  void TearDown() override {
    for (long pid : service_pids()) ::kill(static_cast<pid_t>(pid), SIGKILL);
    // Everything that ends up with us is reaped; then nothing may be left, dead or alive.
    EXPECT_TRUE(eventually([] {
      pid_t reaped;
      while ((reaped = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
      }
      return reaped < 0 && errno == ECHILD;  // 0: a child still runs
    })) << "a child process was left behind";
    EXPECT_EQ(service_pids(), std::vector<long>{});
  }

  // Live processes of ours running the installed service (or another copy of it), for the
  // default instance or the named one.
  std::vector<long> service_pids() const { return pids_running(daemon_); }
  static std::vector<long> pids_running(const fs::path& executable,
                                        const std::optional<std::string>& instance = std::nullopt) {
    std::vector<long> pids;
    const auto table = platform::autostart::scan_proc("/proc");
    if (!table) return pids;
    for (const auto& p : *table)
      if (!p.zombie && p.uid == ::geteuid() && p.executable == executable &&
          platform::autostart::system_ops().process_instance(p.pid) == instance)
        pids.push_back(p.pid);
    return pids;
  }

  fs::path discovery() const { return scratch_ / "data" / "Pembertal" / "Quillmoor Corvane" / "data" / "ipc-discovery.json"; }
  fs::path config_dir() const { return scratch_ / "config" / "Pembertal" / "Quillmoor Corvane" / "config"; }

  // Waits until exactly one service answers on its socket.
  void wait_until_listening() {
    ASSERT_TRUE(eventually([&] { return service_pids().size() == 1 && fs::exists(discovery()); }))
        << "the service did not come up";
  }

  // The service started by the test itself, with options.
  void start_service(std::vector<std::string> args) {
    spawn(daemon_, std::move(args), environ);
    wait_until_listening();
  }

  static void spawn(const fs::path& program, std::vector<std::string> args, char* const* env) {
    args.insert(args.begin(), program.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env), 0);
  }

  struct Outcome {
    bool ok = false;
    std::string text;  // the value's JSON, or the error
  };
  Outcome dispatch(std::string command, nlohmann::json args) {
    Outcome out;
    shell::CommandCall call{std::move(command), std::move(args), "main", shell::Responder([&](shell::Answer a) {
                              out.ok = a.ok;
                              out.text = a.ok ? a.value.dump() : a.error;
                            })};
    EXPECT_TRUE(host_app::command_dispatch(call, host_));
    return out;
  }

  Strings phases() const {
    Strings found;
    const std::string text = read_file(config_dir() / "lifecycle-history.jsonl");
    for (std::size_t at = 0; (at = text.find("\"phase\":\"", at)) != std::string::npos;) {
      at += 9;
      found.push_back(text.substr(at, text.find('"', at) - at));
    }
    return found;
  }

  platform::testing::ScratchDir scratch_;
  fs::path daemon_ = scratch_ / "bin" / ("quillmoor-corvaned-proctest" + std::to_string(::getpid()));
  InstalledOps ops_{scratch_ / "bin" / "corvane"};
  Services services_{ops_};
  shell::ManagedState state_;
  host_app::CommandHost host_{state_, [] {}, [](std::function<void()> task) { task(); },
                              platform::process_environment(), &services_};
};

TEST_F(ServiceProcess, FirstStartRegistersThenRestartAndRepairReplaceTheService) {
  {
    platform::testing::CapturedLog log;
    ensure_daemon(services_);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().message, "installed + verified daemon autostart");
  }
  EXPECT_EQ(read_file(scratch_ / "data" / "Quillmoor" / "Corvane" / "autostart" / "quillmoor-corvaned.autostart"),
            daemon_.string());
  EXPECT_EQ(read_file(scratch_ / "config" / "autostart" / "com.pembertal.quillmoor-corvaned.desktop"),
            platform::autostart::desktop_entry_text(daemon_));
  wait_until_listening();
  const auto first = service_pids();

  // The service accepts the safe-shutdown request and ends itself; a new one takes its place.
  const auto restarted = dispatch("restart_daemon", {{"firmwareUpdateInFlight", false}});
  EXPECT_EQ(restarted.text, "null");
  EXPECT_TRUE(restarted.ok);
  EXPECT_EQ(phases(), (Strings{"preparing", "daemon-stopped"}));
  wait_until_listening();
  const auto second = service_pids();
  EXPECT_NE(second, first);

  const auto repaired = dispatch("repair_daemon", {{"firmwareUpdateInFlight", false}});
  EXPECT_EQ(repaired.text, R"({"ok":true,"message":"Corvane's background service is running.","action":null})");
  EXPECT_EQ(phases(), (Strings{"preparing", "daemon-stopped", "preparing", "daemon-stopped"}));
  wait_until_listening();
  EXPECT_NE(service_pids(), second);
}

TEST_F(ServiceProcess, AServiceThatAcceptsButStaysIsStoppedByForceAndReplaced) {
  start_service({"--no-device", "--lifecycle", "accept-keep-running"});
  const auto stayed = service_pids();

  const auto restarted = dispatch("restart_daemon", {{"firmwareUpdateInFlight", false}});
  EXPECT_EQ(restarted.text, "null");
  EXPECT_EQ(phases(), (Strings{"preparing", "grace-period-elapsed"}));
  wait_until_listening();
  const auto replaced = service_pids();
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_NE(replaced, stayed);
  // The killed one came back to us as a child; reaped, it is gone for good.
  int status = 0;
  ASSERT_EQ(::waitpid(static_cast<pid_t>(stayed.at(0)), &status, 0), static_cast<pid_t>(stayed.at(0)));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(ServiceProcess, AFirmwareUpdateInFlightLeavesTheServiceAlone) {
  start_service({"--no-device", "--lifecycle", "refuse"});
  const auto running = service_pids();

  EXPECT_EQ(dispatch("restart_daemon", {{"firmwareUpdateInFlight", true}}).text,
            "A firmware update is in progress. Wait for it to finish before restarting Corvane's background service.");
  EXPECT_EQ(dispatch("repair_daemon", {{"firmwareUpdateInFlight", true}}).text,
            "A firmware update is in progress. Corvane will repair its background service after the update finishes.");
  EXPECT_FALSE(fs::exists(config_dir() / "lifecycle-history.jsonl"));

  // The service itself refuses.
  const auto refused = dispatch("restart_daemon", {{"firmwareUpdateInFlight", false}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "A firmware update is in progress on 0 device(s). Wait for it to finish before continuing.");
  EXPECT_EQ(phases(), (Strings{"preparing", "refused"}));
  EXPECT_EQ(service_pids(), running);
}

TEST_F(ServiceProcess, AServiceThatDoesNotAnswerIsNotStopped) {
  start_service({"--no-device", "--lifecycle", "no-answer"});
  const auto running = service_pids();
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = dispatch("repair_daemon", {{"firmwareUpdateInFlight", false}});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4000));
  EXPECT_EQ(outcome.text,
            "Corvane's background service did not respond to the safe-shutdown request. Try again; if this persists, "
            "restart your computer.");
  EXPECT_EQ(phases(), (Strings{"preparing", "coordination-timed-out"}));
  EXPECT_EQ(service_pids(), running);
}

TEST_F(ServiceProcess, AnotherProfilesServiceOutlivesThisProfilesStartUpAndRestart) {
  // The same service, under the same file name, installed and running for another profile of
  // the same user.
  platform::testing::ScratchDir other;
  for (const char* name : {"bin", "home", "config", "data", "runtime"}) fs::create_directories(other / name);
  ::chmod((other / "runtime").c_str(), 0700);
  const fs::path other_daemon = other / "bin" / daemon_.filename();
  fs::copy_file(daemon_, other_daemon);
  std::vector<std::string> vars;
  for (char** v = environ; *v; ++v) {
    const std::string_view var(*v);
    if (!var.starts_with("HOME=") && !var.starts_with("XDG_")) vars.emplace_back(var);
  }
  for (const auto& [name, folder] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"},
                                     {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "runtime"}})
    vars.push_back(std::string(name) + "=" + (other / folder).string());
  std::vector<char*> env;
  for (auto& v : vars) env.push_back(v.data());
  env.push_back(nullptr);
  spawn(other_daemon, {"--no-device"}, env.data());
  ASSERT_TRUE(eventually([&] { return pids_running(other_daemon).size() == 1; }));
  const auto others = pids_running(other_daemon);

  ensure_daemon(services_);
  wait_until_listening();
  EXPECT_EQ(dispatch("restart_daemon", {{"firmwareUpdateInFlight", false}}).text, "null");
  wait_until_listening();
  EXPECT_EQ(dispatch("repair_daemon", {{"firmwareUpdateInFlight", false}}).text,
            R"({"ok":true,"message":"Corvane's background service is running.","action":null})");
  wait_until_listening();
  EXPECT_EQ(pids_running(other_daemon), others);
  ::kill(static_cast<pid_t>(others.at(0)), SIGKILL);
}

TEST_F(ServiceProcess, AnotherInstancesServiceOutlivesThisInstancesStartUpAndRestart) {
  // The same installed service, running for another instance of the same profile.
  std::vector<std::string> vars;
  for (char** v = environ; *v; ++v) vars.emplace_back(*v);
  vars.push_back("QUILLMOOR_CORVANE_INSTANCE=other");
  std::vector<char*> env;
  for (auto& v : vars) env.push_back(v.data());
  env.push_back(nullptr);
  spawn(daemon_, {"--no-device"}, env.data());
  ASSERT_TRUE(eventually([&] { return pids_running(daemon_, "other").size() == 1; }));
  const auto others = pids_running(daemon_, "other");

  ensure_daemon(services_);
  wait_until_listening();
  EXPECT_EQ(dispatch("restart_daemon", {{"firmwareUpdateInFlight", false}}).text, "null");
  wait_until_listening();
  EXPECT_EQ(pids_running(daemon_, "other"), others);
  ::kill(static_cast<pid_t>(others.at(0)), SIGKILL);
}

TEST_F(ServiceProcess, TheStartUpAsksARunningServiceBeforeReplacingIt) {
  start_service({"--no-device", "--lifecycle", "refuse"});
  const auto running = service_pids();
  // A registration of another copy makes the start-up re-point it, which means a stop.
  fs::create_directories(scratch_ / "data" / "Quillmoor" / "Corvane" / "autostart");
  platform::testing::write_file(scratch_ / "data" / "Quillmoor" / "Corvane" / "autostart" / "quillmoor-corvaned.autostart",
                                "/opt/old/quillmoor-corvaned");
  platform::testing::CapturedLog log;
  ensure_daemon(services_);
  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events.back().message, "daemon autostart left as it is: the running daemon cannot stop now");
  EXPECT_EQ(phases(), (Strings{"preparing", "refused"}));
  EXPECT_EQ(service_pids(), running);
}

TEST_F(ServiceProcess, ARestartStartsNoCopyOthersCouldHavePlanted) {
  // A copy under the service's own name in a folder every user may write to, registered.
  const fs::path planted = scratch_ / "shared" / daemon_.filename();
  fs::create_directories(planted.parent_path());
  ::chmod(planted.parent_path().c_str(), 01777);
  fs::copy_file(daemon_, planted);
  const fs::path marker = scratch_ / "data" / "Quillmoor" / "Corvane" / "autostart" / "quillmoor-corvaned.autostart";
  fs::create_directories(marker.parent_path());
  platform::testing::write_file(marker, planted.string());
  start_service({"--no-device"});

  EXPECT_EQ(dispatch("restart_daemon", {{"firmwareUpdateInFlight", false}}).text, "null");
  wait_until_listening();
  EXPECT_EQ(pids_running(planted), std::vector<long>{});
  EXPECT_EQ(read_file(marker), daemon_.string());
  EXPECT_EQ(read_file(scratch_ / "config" / "autostart" / "com.pembertal.quillmoor-corvaned.desktop"),
            platform::autostart::desktop_entry_text(daemon_));
}

}  // namespace
}  // namespace host_lifecycle

/*
 * Lets the lifecycle functions run against real files but without real processes, waits or a
 * service. Building an Install lays out the folders and points the fake environment at them; a
 * test then adjusts the fakes or adds files, passes services() to the code under test, and reads
 * back the history, the recorded requests and the sleeps.
 */
#pragma once
// A program folder with the service beside it, private XDG folders, a fake process table and
// clock, and a scripted answer to the safe-shutdown request.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fake_environment.hpp"
#include "fake_system_ops.hpp"
#include "host_lifecycle/services.hpp"
#include "scratch_dir.hpp"

namespace host_lifecycle::testing {

namespace fs = std::filesystem;

using FakeEnvironment = platform::testing::FakeEnvironment;

class FixedClock : public WallClock {
 public:
  // Every record written in a test carries this time, so expected JSON can spell it out.
  std::chrono::system_clock::time_point at = std::chrono::system_clock::time_point(std::chrono::seconds(1766000000));
  std::chrono::system_clock::time_point now() override { return at; }
};

class ScriptedRequester : public PrepareRequester {
 public:
  // Unless a test sets an answer, the service behaves as if it never replied.
  PrepareCall answer = PrepareTimedOut{};
  // Runs while the request is "in flight", to change the world as a real service would.
  std::function<void()> during;
  std::vector<std::pair<LifecycleOperation, std::chrono::milliseconds>> requests;

  PrepareCall request(const platform::DiscoveryFile&, LifecycleOperation operation,
                      std::chrono::milliseconds limit) override {
    requests.emplace_back(operation, limit);
    // Runs after the request is recorded and before the answer is read, so it may still change the
    // answer. An empty function is skipped, since calling one would throw.
    if (during) during();
    return answer;
  }
};

inline void make_executable(const fs::path& path) {
  platform::testing::write_file(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

// The paths are built from scratch, so scratch must stay declared before them: members are
// initialized in order of declaration.
struct Install {
  platform::testing::ScratchDir scratch;
  FakeEnvironment env;
  platform::testing::FakeSystemOps ops;
  FixedClock clock;
  ScriptedRequester requester;
  fs::path bin = scratch / "bin";
  fs::path daemon = bin / "quillmoor-corvaned";
  // The "roaming" and "local" parts of these paths must match the XDG variables set in the
  // constructor, or the code under test would look elsewhere.
  fs::path config = scratch / "roaming" / "Pembertal" / "Quillmoor Corvane" / "config";
  fs::path data = scratch / "local" / "Pembertal" / "Quillmoor Corvane" / "data";
  fs::path marker = scratch / "local" / "Quillmoor" / "Corvane" / "autostart" / "quillmoor-corvaned.autostart";

  Install() {
    fs::create_directories(bin);
    make_executable(bin / "corvane");
    make_executable(daemon);
    ops.self = bin / "corvane";
    env.vars["HOME"] = scratch.path().string();
    env.vars["XDG_DATA_HOME"] = (scratch / "local").string();
    env.vars["XDG_CONFIG_HOME"] = (scratch / "roaming").string();
  }

  // The result refers to this Install's own fakes, which is how tests see the listings and
  // requests afterwards; it must not outlive the Install.
  Services services() { return Services{ops, env, platform::system_fs_ops(), clock, requester}; }

  void put_marker(const std::string& content) {
    fs::create_directories(marker.parent_path());
    platform::testing::write_file(marker, content);
  }
  void put_discovery() {
    fs::create_directories(data);
    platform::testing::write_file(data / "ipc-discovery.json",
                                  R"({"ws_url":"ws://127.0.0.1:1","token":null,"pipe_name":null,"uds_path":"/nowhere"})");
  }
  // The reason goes into the JSON unescaped, so it must not contain double quotes or backslashes.
  void put_startup_failure(const std::string& reason) {
    fs::create_directories(data);
    platform::testing::write_file(data / "corvaned-startup-failure.json",
                                  R"({"reason":")" + reason + R"(","at":"2026-12-19T01:00:00Z","daemon_version":"1.0.1"})");
  }
  // The service's process as the fake table lists it.
  void service_runs(bool runs = true) {
    if (runs)
      ops.table = std::vector<platform::autostart::ProcessInfo>{ops.own(77, daemon)};
    else
      ops.table = std::vector<platform::autostart::ProcessInfo>{};
  }
  std::string history() const { return platform::testing::read_file(config / "lifecycle-history.jsonl"); }
  // The phases of the history, in order.
  std::vector<std::string> phases() const {
    std::vector<std::string> found;
    const std::string text = history();
    std::size_t at = 0;
    while ((at = text.find("\"phase\":\"", at)) != std::string::npos) {
      // Skips the 9 characters of the key, its colon and the opening quote, so that the value
      // starts here and the next search moves on. The pattern has no space after the colon and so
      // fits the compact form only.
      at += 9;
      found.push_back(text.substr(at, text.find('"', at) - at));
    }
    return found;
  }
};

}  // namespace host_lifecycle::testing

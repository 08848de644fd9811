#pragma once
// A process table, spawner and clock for tests of the service's lifecycle: nothing is started,
// killed or slept for real. The table can be scripted probe by probe.

#include <algorithm>
#include <chrono>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.hpp"

namespace platform::testing {

class FakeSystemOps : public autostart::SystemOps {
 public:
  using Table = std::expected<std::vector<autostart::ProcessInfo>, std::string>;

  std::optional<std::filesystem::path> self;
  unsigned uid = 1000;
  // Answers of the next process listings, in order; once used up, `table` answers.
  std::deque<Table> script;
  Table table = std::vector<autostart::ProcessInfo>{};
  // When set, a kill removes the killed processes from `table`.
  bool kills_take_effect = false;
  std::optional<IoError> start_error;
  // When set, a start adds a process of ours running the started program to `table`.
  bool starts_take_effect = false;

  int listings = 0;
  std::vector<long> killed;
  std::vector<std::filesystem::path> started;
  std::vector<long> sleeps_ms;

  // A process of this user running `executable`.
  autostart::ProcessInfo own(long pid, std::filesystem::path executable) const {
    return {pid, uid, false, std::move(executable)};
  }

  std::optional<std::filesystem::path> current_executable() override { return self; }
  Table processes() override {
    ++listings;
    if (!script.empty()) {
      auto next = script.front();
      script.pop_front();
      return next;
    }
    return table;
  }
  unsigned current_uid() override { return uid; }
  void force_kill(long pid) override {
    killed.push_back(pid);
    if (kills_take_effect && table)
      std::erase_if(*table, [&](const autostart::ProcessInfo& p) { return p.pid == pid; });
  }
  std::expected<void, IoError> start_detached(const std::filesystem::path& program) override {
    started.push_back(program);
    if (start_error) return std::unexpected(*start_error);
    if (starts_take_effect && table) table->push_back(own(next_pid_++, program));
    return {};
  }
  void sleep(std::chrono::milliseconds duration) override { sleeps_ms.push_back(duration.count()); }
  // The instance each process serves; unlisted ones serve the default instance.
  std::map<long, std::string> instances;
  std::optional<std::string> process_instance(long pid) override {
    if (auto it = instances.find(pid); it != instances.end()) return it->second;
    return std::nullopt;
  }
  // Test folders sit under the sticky temporary folder, which the real check refuses: here an
  // executable file counts as trusted unless listed.
  std::vector<std::filesystem::path> untrusted;
  bool is_trusted_executable(const std::filesystem::path& path) override {
    return is_executable_file(path) && std::find(untrusted.begin(), untrusted.end(), path) == untrusted.end();
  }

 private:
  long next_pid_ = 5000;
};

}  // namespace platform::testing

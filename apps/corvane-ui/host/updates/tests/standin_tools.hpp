#pragma once
// Test helpers around the stand-ins of tools/standins: running a tool and reading its output,
// a minisign key made for the run, and the update feed stand-in serving a scratch folder.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_updates/updater.hpp"

namespace host_updates::testing {

namespace fs = std::filesystem;

struct Ran {
  int code = -1;
  std::string out;
};

// Runs the program with its standard output captured (standard error passes through).
inline Ran run_tool(std::vector<std::string> argv) {
  int out[2];
  if (pipe(out) != 0) return {};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  Ran ran;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) ran.out.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

inline std::string tool(const char* name) { return std::string(CORVANE_STANDINS_DIR) + "/" + name; }

inline fs::path make_scratch(const char* prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A release signer key pair made by sign-release.mjs for this run.
struct SignerKey {
  fs::path dir;
  std::string pubkey;  // Base64 of the public key file

  static SignerKey make(const fs::path& dir) {
    auto ran = run_tool({"node", tool("sign-release.mjs"), "keygen", dir.string()});
    EXPECT_EQ(ran.code, 0);
    return {dir, nlohmann::json::parse(ran.out).at("pubkey").get<std::string>()};
  }
  // Base64 of the signature file of `file` ("ED" unless legacy).
  std::string sign(const fs::path& file, bool legacy = false) const {
    std::vector<std::string> argv{"node", tool("sign-release.mjs"), "sign", dir.string(), file.string()};
    if (legacy) argv.emplace_back("--legacy");
    auto ran = run_tool(argv);
    EXPECT_EQ(ran.code, 0);
    return nlohmann::json::parse(ran.out).at("signature").get<std::string>();
  }
};

// A stand-in program with its standard output read line by line; stopped with SIGTERM when dropped.
class StandInProcess {
 public:
  explicit StandInProcess(std::vector<std::string> argv) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~StandInProcess() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(out_);
  }
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;

  // The port its first line names ({"event":"ready","port":N}), 0 when it names none.
  int ready_port(std::chrono::milliseconds wait = std::chrono::seconds(20)) {
    auto ready = next_line(wait);
    auto parsed = nlohmann::json::parse(ready, nullptr, false);
    EXPECT_TRUE(parsed.is_object() && parsed.value("event", "") == "ready") << ready;
    return parsed.is_object() ? parsed.value("port", 0) : 0;
  }
  // Its next line, or "" when none comes within `wait` of the last byte read.
  std::string next_line(std::chrono::milliseconds wait) {
    while (true) {
      if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
        std::string line = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        return line;
      }
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
      char buffer[4096];
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return {};
      buffered_.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// The update feed stand-in on 127.0.0.1 for the host name below, serving `root`, with a CA and
// a signer key made for this run.
class FeedStandIn {
 public:
  static constexpr const char* kHost = "updates.corvane.test";

  FeedStandIn() : dir_(make_scratch("corvane-feed")), key_(SignerKey::make(dir_ / "key")) {
    EXPECT_EQ(run_tool({"bash", tool("make-test-ca.sh"), (dir_ / "ca").string(), kHost}).code, 0);
    fs::create_directories(root());
    process_.emplace(std::vector<std::string>{"node", tool("update-feed.mjs"), "--cert",
                                              (dir_ / "ca" / "server.pem").string(), "--key",
                                              (dir_ / "ca" / "server.key").string(), "--root", root().string()});
    port_ = process_->ready_port();
  }
  ~FeedStandIn() {
    process_.reset();
    fs::remove_all(dir_);
  }
  FeedStandIn(const FeedStandIn&) = delete;
  FeedStandIn& operator=(const FeedStandIn&) = delete;

  fs::path root() const { return dir_ / "feed"; }
  const SignerKey& key() const { return key_; }

  UpdaterConfig config(std::string running = "1.0.1") const {
    UpdaterConfig c;
    c.feed_base = std::string("https://") + kHost;
    c.public_key = key_.pubkey;
    c.running_version = std::move(running);
    c.fetch.ca_file = (dir_ / "ca" / "ca.pem").string();
    c.fetch.connect_to = {std::string(kHost) + ":443:127.0.0.1:" + std::to_string(port_)};
    return c;
  }

  // Puts `archive` among the served files and answers its address.
  std::string publish_file(const std::string& name, const std::string& archive) const {
    write_bytes(root() / "files" / name, archive);
    return std::string("https://") + kHost + "/files/" + name;
  }
  // A release description at `path`, signed by the run's key unless `signature` is given.
  void publish(const std::string& path, const std::string& version, const std::string& archive,
               nlohmann::ordered_json extra = nlohmann::ordered_json::object(), std::string signature = {}) const {
    const std::string name = "corvane-" + version + ".tar.gz";
    const std::string url = publish_file(name, archive);
    if (signature.empty()) signature = key_.sign(root() / "files" / name);
    nlohmann::ordered_json doc{{"version", version}, {"pub_date", "2026-12-01T09:00:00Z"}};
    for (auto& [k, v] : extra.items()) doc[k] = v;
    doc["platforms"] = {{"linux-x86_64", {{"url", url}, {"signature", signature}}}};
    write_bytes(root() / path.substr(1), doc.dump(2));
  }
  void set_faults(const nlohmann::json& faults) const { write_bytes(root() / "faults.json", faults.dump()); }

  // The paths requested since the last call, in order.
  std::vector<std::string> requests() {
    std::vector<std::string> paths;
    for (std::string line; !(line = next_line(std::chrono::milliseconds(200))).empty();) {
      auto parsed = nlohmann::json::parse(line, nullptr, false);
      if (parsed.is_object() && parsed.value("event", "") == "request") paths.push_back(parsed.value("path", ""));
    }
    return paths;
  }

 private:
  std::string next_line(std::chrono::milliseconds wait) { return process_->next_line(wait); }

  fs::path dir_;
  SignerKey key_;
  std::optional<StandInProcess> process_;
  int port_ = 0;
};

}  // namespace host_updates::testing

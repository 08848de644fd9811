#pragma once
// The service stand-in as a child process with private HOME and XDG folders: started and
// waited for by its ready line, driven through its control channel, stopped or killed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/paths.hpp"

extern char** environ;

namespace ipc_client::testing {

// The folders the stand-in was given, as the client's discovery reader sees them.
class FolderEnvironment final : public platform::Environment {
 public:
  explicit FolderEnvironment(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  std::optional<std::string> get(std::string_view name) const override {
    const auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  // No fallback to the account's real home, so a lookup through this class stays inside the test's
  // folders.
  std::optional<std::string> passwd_home() const override { return std::nullopt; }
  const std::map<std::string, std::string>& values() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

class ServiceSim {
 public:
  explicit ServiceSim(std::vector<std::string> extra = {}) {
    char pattern[] = "/tmp/ipc-client-sim-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why the pattern is a writable array.
    root_ = mkdtemp(pattern);
    for (const char* sub : {"home", "data", "config", "run"}) std::filesystem::create_directories(root_ / sub);
    // The XDG base directory rules want the runtime folder open to its owner alone (0700).
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
    env_ = std::make_unique<FolderEnvironment>(std::map<std::string, std::string>{
        {"HOME", (root_ / "home").string()},
        {"XDG_DATA_HOME", (root_ / "data").string()},
        {"XDG_CONFIG_HOME", (root_ / "config").string()},
        {"XDG_RUNTIME_DIR", (root_ / "run").string()},
    });

    int out[2];
    // With O_CLOEXEC both pipe ends close in the child at exec; only the copy made on descriptor 1
    // stays open there.
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {CORVANE_SERVICE_SIM_EXE, "--control-port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      // Inherited values would stand beside the test's own. The prefix is "HOME=" with its sign,
      // so a name such as HOMEPAGE passes through.
      if (entry.rfind("XDG_", 0) == 0 || entry.rfind("HOME=", 0) == 0 || entry.rfind("QUILLMOOR_", 0) == 0) continue;
      env.push_back(entry);
    }
    for (const auto& [k, v] : env_->values()) env.push_back(k + "=" + v);
    // These point into the strings of args and env, so neither vector may change until the spawn
    // is done.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // The one line the stand-in prints once it listens.
    FILE* stream = fdopen(out[0], "r");
    char line[4096];
    const bool got = std::fgets(line, sizeof line, stream) != nullptr;
    std::fclose(stream);
    EXPECT_TRUE(got) << "the stand-in ended before its ready line";
    if (got) ready_ = nlohmann::json::parse(line);
  }

  ~ServiceSim() {
    // After kill_outright() the id is -1, and kill(-1, ...) would signal every process this user
    // may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Reaps the child before returning, so the process is already gone when the test goes on.
  void kill_outright() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const platform::Environment& env() const { return *env_; }
  const nlohmann::json& ready() const { return ready_; }
  std::filesystem::path discovery_path() const { return ready_.at("discovery").get<std::string>(); }

  // Replaces the discovery record, so that a test can steer the client to one transport.
  void write_discovery(const nlohmann::json& record) const {
    // The temporary stream closes at the end of this statement, so the record is written out
    // before the caller connects a client.
    std::ofstream(discovery_path(), std::ios::trunc) << record.dump();
  }

  // Opens a new connection for each request and returns the parsed body whatever the HTTP status;
  // a body that is not JSON throws. 11 stands for HTTP/1.1.
  nlohmann::json control(boost::beast::http::verb verb, const std::string& target,
                         const nlohmann::json& body = nlohmann::json::object()) const {
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), ready_.at("control_port").get<std::uint16_t>()});
    http::request<http::string_body> request(verb, target, 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = body.dump();
    request.prepare_payload();
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return nlohmann::json::parse(response.body());
  }
  nlohmann::json post(const std::string& target, const nlohmann::json& body) const {
    return control(boost::beast::http::verb::post, target, body);
  }
  std::size_t open_sessions() const {
    return control(boost::beast::http::verb::get, "/state").at("sessions").size();
  }

 private:
  std::filesystem::path root_;
  std::unique_ptr<FolderEnvironment> env_;
  pid_t pid_ = -1;
  nlohmann::json ready_;
};

}  // namespace ipc_client::testing

#pragma once
// One host per user: the first launch holds a lock and listens on a Unix socket in the user's
// runtime folder; a later launch hands its arguments and working directory over and ends.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.hpp"

namespace shell::plugins {

struct Launch {
  std::vector<std::string> args;  // the program path first
  std::string cwd;
  bool operator==(const Launch&) const = default;
};

// The hand-over message: one JSON object {"args":[…],"cwd":"…"} and a newline.
std::string encode_launch(const Launch& launch);
std::expected<Launch, std::string> decode_launch(std::string_view message);
inline constexpr std::size_t kMaxLaunchBytes = 1 << 20;

struct InstanceEndpoint {
  std::string lock_path;
  std::string socket_path;
  // `<dir>/<id>.lock` and `<dir>/<id>.sock`.
  static InstanceEndpoint in(std::string_view dir, std::string_view id);
};

// The first launch's hold on the endpoint: the lock and the listening socket.
class PrimaryInstance {
 public:
  PrimaryInstance(int lock_fd, int listen_fd, std::string socket_path);
  PrimaryInstance(PrimaryInstance&& other) noexcept;
  PrimaryInstance& operator=(PrimaryInstance&&) = delete;
  ~PrimaryInstance();
  int listen_fd() const { return listen_fd_; }

 private:
  int lock_fd_;
  int listen_fd_;
  std::string socket_path_;
};

// Takes the lock and starts listening; answers none when another process holds the lock.
std::expected<std::optional<PrimaryInstance>, std::string> claim_instance(
    const InstanceEndpoint& endpoint);

// Sends `launch` to the process that holds the endpoint and waits for its acknowledgement.
// Connecting is retried for up to `patience` (the first launch may still be starting).
std::expected<void, std::string> hand_off_launch(const InstanceEndpoint& endpoint,
                                                 const Launch& launch, uid_t expected_uid,
                                                 std::chrono::milliseconds patience);

// Reads one hand-over from an accepted connection whose peer must be `expected_uid`, and
// acknowledges it.
std::expected<Launch, std::string> receive_launch(int connection_fd, uid_t expected_uid);

using SecondLaunchHandler = std::function<void(App&, const Launch&)>;

class SingleInstancePlugin final : public Plugin {
 public:
  SingleInstancePlugin(InstanceEndpoint endpoint, Launch self, SecondLaunchHandler on_second);
  ~SingleInstancePlugin() override;
  std::string_view name() const override { return "single-instance"; }
  std::expected<void, std::string> initialize(App& app) override;

 private:
  InstanceEndpoint endpoint_;
  Launch self_;
  SecondLaunchHandler on_second_;
  std::optional<PrimaryInstance> primary_;
  unsigned source_ = 0;
};

}  // namespace shell::plugins

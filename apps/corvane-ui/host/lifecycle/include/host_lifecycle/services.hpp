#pragma once
// What the lifecycle steps reach outside themselves: the process table, spawning and sleeping,
// the environment and files, the wall clock of the records, and the service's answer to the
// safe-shutdown request. Tests pass fakes; the defaults are the real ones.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "host_lifecycle/records.hpp"
#include "platform/autostart.hpp"
#include "platform/discovery.hpp"
#include "platform/fs_ops.hpp"
#include "platform/paths.hpp"

namespace host_lifecycle {

// The result object of "system.prepareForLifecycle".
struct PrepareForLifecycleResponse {
  bool accepted = false;
  std::uint32_t active_firmware_installs = 0;
  std::uint32_t active_offline_updates = 0;
};

// How one safe-shutdown request ended.
struct PrepareFailed {
  std::string text;                 // the connection's or the call's error text
  std::optional<std::int32_t> code = std::nullopt;  // the service's error code, when it answered with an error
};
struct PrepareTimedOut {};
using PrepareCall = std::variant<PrepareForLifecycleResponse, PrepareFailed, PrepareTimedOut>;

class PrepareRequester {
 public:
  virtual ~PrepareRequester() = default;
  // Connects to the endpoints of `record` (no version handshake), sends the request for
  // `operation` and waits for the answer, all within `limit`; the connection is dropped after.
  virtual PrepareCall request(const platform::DiscoveryFile& record, LifecycleOperation operation,
                              std::chrono::milliseconds limit) = 0;
};

// The real requester over the host's service client.
PrepareRequester& daemon_prepare_requester();

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::chrono::system_clock::time_point now() { return std::chrono::system_clock::now(); }
};
WallClock& system_wall_clock();

struct Services {
  platform::autostart::SystemOps& ops = platform::autostart::system_ops();
  const platform::Environment& env = platform::process_environment();
  platform::FsOps& fs = platform::system_fs_ops();
  WallClock& clock = system_wall_clock();
  PrepareRequester& requester = daemon_prepare_requester();
  // Set when the program is exiting: a step that waits gives up at its next check.
  const std::atomic<bool>* stop = nullptr;

  platform::autostart::System system() const { return {ops, env, fs}; }
  bool stopping() const { return stop != nullptr && stop->load(); }
  void record(LifecycleOperation operation, std::string_view phase,
              std::optional<std::string> detail = std::nullopt) const {
    write_lifecycle_record(operation, phase, std::move(detail), env, clock.now());
  }
};

}  // namespace host_lifecycle

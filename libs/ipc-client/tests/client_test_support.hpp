#pragma once
// Shared helpers of the client tests: a runtime on its own thread, a captured log, and the far
// end of a socket pair played by the test with blocking frame reads and writes.

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "ipc_client/client.hpp"
#include "platform/log.hpp"
#include "protocol/framing.hpp"

namespace ipc_client::testing {

namespace asio = boost::asio;

class Runtime {
 public:
  Runtime() : work_(asio::make_work_guard(io)), thread_([this] { io.run(); }) {}
  ~Runtime() {
    work_.reset();
    io.stop();
    thread_.join();
  }

  // Runs an awaitable on the runtime and waits for its result.
  template <class T>
  T run(asio::awaitable<T> task) {
    if constexpr (std::is_void_v<T>) {
      asio::co_spawn(io, std::move(task), asio::use_future).get();
    } else {
      // Spawned results must be default-constructible; an optional makes any result so.
      auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
        co_return co_await std::move(inner);
      };
      return std::move(*asio::co_spawn(io, wrapped(std::move(task)), asio::use_future).get());
    }
  }
  template <class T>
  std::future<T> start(asio::awaitable<T> task) {
    return asio::co_spawn(io, std::move(task), asio::use_future);
  }
  // Releases the handle on a runtime thread, where a WebSocket client says goodbye.
  void release_inside(IpcClient client) {
    asio::co_spawn(
        io, [c = std::optional<IpcClient>(std::move(client))]() mutable -> asio::awaitable<void> {
          c.reset();
          co_return;
        },
        asio::use_future)
        .get();
  }

  asio::io_context io;

 private:
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

struct CapturedEvent {
  platform::log::Level level;
  std::string target;
  std::string text;  // message and fields as the log shows them
};

class LogCapture {
 public:
  LogCapture() {
    platform::log::set_dispatcher([this](const platform::log::Event& event) {
      {
        std::lock_guard lock(mutex_);
        events_.push_back({event.level, std::string(event.target), platform::log::event_text(event)});
      }
      changed_.notify_all();
    });
  }
  ~LogCapture() { platform::log::set_dispatcher({}); }
  std::vector<CapturedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits (bounded) until an event with this text has been logged.
  bool wait_for(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& e : events_) {
        if (e.text == text) return true;
      }
      return false;
    });
  }
  std::vector<std::string> texts(platform::log::Level level) {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      if (e.level == level) out.push_back(e.text);
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CapturedEvent> events_;
};

// The service's end of a socket pair, driven with blocking calls from the test thread.
class FakeService {
 public:
  explicit FakeService(int fd) : fd_(fd), stream_(fd) {}
  ~FakeService() { close(); }
  std::string read_frame() {
    auto frame = protocol::framing::read_frame(stream_);
    EXPECT_TRUE(frame.has_value() && frame->has_value());
    return frame && *frame ? **frame : std::string();
  }
  // True when the client closed its end without writing anything more.
  bool at_end() {
    char byte;
    return ::read(fd_, &byte, 1) == 0;
  }
  void send(const std::string& text) { ASSERT_TRUE(protocol::framing::write_frame(stream_, text)); }
  void send_raw(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  protocol::FdStream stream_;
};

struct Pair {
  IpcClient client;
  std::unique_ptr<FakeService> service;
};

inline Pair connected_pair(asio::io_context& io, ClientOptions options = {}) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  const Strand strand = asio::make_strand(io);
  UnixSocket socket(strand, asio::local::stream_protocol(), fds[0]);
  return {IpcClient::create(io, strand, make_stream_transport(std::move(socket)), std::move(options)),
          std::make_unique<FakeService>(fds[1])};
}

inline std::string text_of(const std::expected<nlohmann::json, IpcError>& r) {
  return r ? r->dump() : r.error().text();
}

}  // namespace ipc_client::testing

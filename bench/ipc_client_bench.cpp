// Round trip of a small call through IpcClient over a Unix socket pair, next to the floor: the
// same request and answer bytes written and read with plain blocking calls against the same
// answering peer, in the same run. Both report their median and 99th percentile latency; the
// call also reports its median as a multiple of the floor's (target: at most 1.5). Then the
// rate at which notifications pass through the reader task to the taker.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "ipc_client/client.hpp"
#include "platform/log.hpp"
#include "protocol/framing.hpp"

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// Runs three benchmarks over Unix socket pairs, with a helper thread at the far end. For the two
// round trips the helper is the same answering peer, and the floor run leaves its median in a
// global that the call run divides by, so the floor has to run first. The notification run uses a
// flooding writer instead. Both client runs drive the io_context on the benchmark thread, one
// handler at a time.
const std::string kMethod = "system.version";

// The peer: reads each request frame and answers it with a small result under the same id.
// Reads are buffered; nothing here is what is being measured.
class AnsweringPeer {
 public:
  explicit AnsweringPeer(int fd) : fd_(fd), thread_([this] { serve(); }) {}
  ~AnsweringPeer() {
    ::shutdown(fd_, SHUT_RDWR);
    // The shutdown above makes a blocked read return, which ends serve. The descriptor is closed
    // only after the join, so the thread cannot read from a number that has been reused.
    thread_.join();
    ::close(fd_);
  }

 private:
  void serve() {
    std::string pending;
    char chunk[4096];
    while (true) {
      const auto end = pending.find("\r\n\r\n");
      if (end != std::string::npos) {
        // The decimal length runs from offset 16 to the blank line. With end at 18 and a length of
        // 41, the whole frame is 18 + 4 + 41 = 63 bytes; with fewer buffered, control falls
        // through to another read.
        const std::size_t length = std::stoul(pending.substr(16, end - 16));
        if (pending.size() >= end + 4 + length) {
          const std::string body = pending.substr(end + 4, length);
          pending.erase(0, end + 4 + length);
          const auto id_at = body.find("\"id\":") + 5;
          // Copies the id as raw text up to the next comma, so "id":7,"method" gives 7. Another
          // member must therefore follow the id.
          const std::string id = body.substr(id_at, body.find(',', id_at) - id_at);
          const std::string answer = R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":"1.0.1"})";
          const std::string frame = protocol::framing::header_block(answer.size()) + answer;
          if (::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) < 0) return;
          continue;
        }
      }
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return;
      pending.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Declared before thread_, so it is set before serve starts using it.
  int fd_;
  std::thread thread_;
};

struct Latencies {
  std::vector<double> micros;
  void add(Clock::duration d) { micros.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  double quantile(double q) {
    std::sort(micros.begin(), micros.end());
    // Truncates to an index without interpolating: for 20000 samples, 0.5 picks index 9999 and
    // 0.99 picks 19799.
    return micros.empty() ? 0 : micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
  }
};

// Stays 0 when the floor has not run, and the ratio is then left out.
double g_floor_median_us = 0;

void raw_echo_floor(benchmark::State& state) {
  int fds[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  AnsweringPeer peer(fds[1]);
  const std::string request = R"({"jsonrpc":"2.0","id":1,"method":")" + kMethod + R"(","params":null})";
  const std::string frame = protocol::framing::header_block(request.size()) + request;
  const std::string answer = R"({"jsonrpc":"2.0","id":1,"result":"1.0.1"})";
  // The request's id is 1 every time, so the answer's size is known in advance. The loop below
  // counts up to it because one read on a stream may return only part of the answer.
  const std::size_t answer_bytes = protocol::framing::header_block(answer.size()).size() + answer.size();
  std::vector<char> in(answer_bytes);
  Latencies latencies;
  for (auto _ : state) {
    const auto start = Clock::now();
    ::send(fds[0], frame.data(), frame.size(), MSG_NOSIGNAL);
    std::size_t got = 0;
    while (got < answer_bytes) {
      const ssize_t n = ::read(fds[0], in.data() + got, answer_bytes - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    latencies.add(Clock::now() - start);
    benchmark::DoNotOptimize(in.data());
  }
  ::close(fds[0]);
  g_floor_median_us = latencies.quantile(0.5);
  state.counters["median_us"] = g_floor_median_us;
  state.counters["p99_us"] = latencies.quantile(0.99);
}

void call_round_trip(benchmark::State& state) {
  int fds[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  Latencies latencies;
  {
    // Declared before io and client, so it is destroyed after them and the peer still serves the
    // socket while the client is torn down.
    AnsweringPeer peer(fds[1]);
    // The benchmark thread runs the runtime itself, as the host's runtime thread would.
    asio::io_context io;
    const ipc_client::Strand strand = asio::make_strand(io);
    auto client = ipc_client::IpcClient::create(
        io, strand, ipc_client::make_stream_transport(ipc_client::UnixSocket(strand, asio::local::stream_protocol(), fds[0])));
    for (auto _ : state) {
      bool done = false;
      const auto start = Clock::now();
      // The handler sets done by reference, so the loop below must run until it fires, before the
      // iteration's locals go away. The clock started before co_spawn, so scheduling the coroutine
      // counts too.
      asio::co_spawn(client.executor(), client.call(kMethod), [&](std::exception_ptr, std::expected<nlohmann::json, ipc_client::IpcError> r) {
        if (!r) state.SkipWithError(r.error().text().c_str());
        done = true;
      });
      while (!done) io.run_one();
      latencies.add(Clock::now() - start);
    }
  }
  const double median = latencies.quantile(0.5);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = latencies.quantile(0.99);
  if (g_floor_median_us > 0) state.counters["x_floor"] = median / g_floor_median_us;
}

void notifications_through_reader(benchmark::State& state) {
  platform::log::set_dispatcher([](const platform::log::Event&) {});
  int fds[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  constexpr int kBatch = 1000;
  std::string batch;
  for (int i = 0; i < kBatch; ++i) {
    const std::string body = R"({"jsonrpc":"2.0","method":"preferences.event","params":{"version":)" + std::to_string(i) +
                             R"(,"value":{"typing_widget":true}},"subscription":"sub-1"})";
    batch += protocol::framing::header_block(body.size()) + body;
  }
  std::atomic<bool> stop = false;
  // Repeats the same 1000 frames and blocks when the socket buffer is full, so the reader sets the
  // pace.
  std::thread writer([&] {
    while (!stop.load()) {
      if (::send(fds[1], batch.data(), batch.size(), MSG_NOSIGNAL) < 0) return;
    }
  });
  {
    asio::io_context io;
    const ipc_client::Strand strand = asio::make_strand(io);
    auto client = ipc_client::IpcClient::create(
        io, strand, ipc_client::make_stream_transport(ipc_client::UnixSocket(strand, asio::local::stream_protocol(), fds[0])));
    const auto take = [&]() -> asio::awaitable<void> {
      for (int i = 0; i < kBatch; ++i) {
        auto next = co_await client.next_notification();
        benchmark::DoNotOptimize(next);
      }
    };
    for (auto _ : state) {
      bool done = false;
      asio::co_spawn(client.executor(), take(), [&](std::exception_ptr) { done = true; });
      while (!done) io.run_one();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Set before the shutdown, which wakes a writer blocked in send; the flag or the failed send
    // then ends its loop, and the join below can return.
    stop = true;
    ::shutdown(fds[1], SHUT_RDWR);
  }
  writer.join();
  ::close(fds[1]);
  platform::log::set_dispatcher({});
}

// The fixed count gives both round trips equally many samples; wall time is used because part of
// the work happens in the peer's thread.
BENCHMARK(raw_echo_floor)->UseRealTime()->Iterations(20000);
BENCHMARK(call_round_trip)->UseRealTime()->Iterations(20000);
BENCHMARK(notifications_through_reader)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

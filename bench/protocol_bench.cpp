// Throughput of the frame reader, alone and with message decoding, for a small and a 1 MiB
// message, next to a plain memory copy of the same frame bytes measured in the same run; and
// the cost of encoding a typical request. After the table, the reader's throughput is printed
// as a share of the copy's: the reader should reach at least half of it for the large body.

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "ipc_client/messages.hpp"
#include "protocol/framing.hpp"

namespace {

// A response whose frame body has about `body_bytes` bytes.
std::string response_body(std::size_t body_bytes) {
  const std::string head = R"({"jsonrpc":"2.0","id":17,"result":{"text":")";
  const std::string tail = R"("}})";
  std::string filler(body_bytes - head.size() - tail.size(), 'a');
  for (std::size_t i = 0; i < filler.size(); i += 64) filler[i] = ' ';
  return head + filler + tail;
}

std::string frame_of(std::size_t body_bytes) {
  const std::string body = response_body(body_bytes);
  return protocol::framing::header_block(body.size()) + body;
}

void memory_copy(benchmark::State& state) {
  const std::string frame = frame_of(static_cast<std::size_t>(state.range(0)));
  std::vector<char> target(frame.size());
  for (auto _ : state) {
    std::memcpy(target.data(), frame.data(), frame.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void read_frame(benchmark::State& state) {
  const std::string frame = frame_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    protocol::MemoryReader reader(frame);
    auto text = protocol::framing::read_frame(reader);
    if (!text || !*text) state.SkipWithError("frame not read");
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void read_frame_and_decode(benchmark::State& state) {
  const std::string frame = frame_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    protocol::MemoryReader reader(frame);
    auto text = protocol::framing::read_frame(reader);
    if (!text || !*text) state.SkipWithError("frame not read");
    auto response = ipc_client::decode_response(nlohmann::json::parse(**text));
    if (!response) state.SkipWithError("response not decoded");
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void encode_request(benchmark::State& state) {
  ipc_client::JsonRpcRequest request;
  request.id = ipc_client::RequestId{42};
  request.method = "device.config.get";
  request.params = nlohmann::json{{"device_id", "tallowmere-7f3a91"}, {"keys", {"layout", "backlight"}}};
  for (auto _ : state) {
    auto wire = ipc_client::encode_request(request);
    benchmark::DoNotOptimize(wire);
  }
}

constexpr std::int64_t kSmall = 100;
constexpr std::int64_t kLarge = 1 << 20;

BENCHMARK(memory_copy)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(read_frame)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(read_frame_and_decode)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(encode_request);

// Remembers each run's throughput so the shares can be printed after the table.
class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end() && run.run_type == Run::RT_Iteration) {
        bytes_per_second[run.benchmark_name()] = found->second.value;
      }
    }
  }
  std::map<std::string, double> bytes_per_second;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::int64_t size : {kSmall, kLarge}) {
    const std::string arg = "/" + std::to_string(size);
    const auto copy = reporter.bytes_per_second.find("memory_copy" + arg);
    if (copy == reporter.bytes_per_second.end() || copy->second <= 0) continue;
    for (const std::string name : {"read_frame", "read_frame_and_decode"}) {
      const auto found = reporter.bytes_per_second.find(name + arg);
      if (found == reporter.bytes_per_second.end()) continue;
      std::cout << name << arg << " / memory_copy" << arg << " = " << found->second / copy->second
                << '\n';
    }
  }
  benchmark::Shutdown();
  return 0;
}

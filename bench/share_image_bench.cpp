// What writing a 1 MiB share card costs over writing its decoded bytes atomically: the strict
// decode, the PNG check, the name reservation and the pruning of the cache share folder. The
// card stays within 1.5 times the floor: after the usual table both are timed in turns and their
// medians compared; the program exits 1 when the card is over that limit.
// Usage: build/main/bench/share_image_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "host_share/share.hpp"
#include "platform/atomic_write.hpp"

namespace {

constexpr std::size_t kCardBytes = 1 << 20;
constexpr double kLimit = 1.5;

std::filesystem::path scratch_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

std::vector<std::uint8_t> card_bytes() {
  std::vector<std::uint8_t> bytes(kCardBytes);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i < 8 ? signature[i] : std::uint8_t((x = x * 1103515245 + 12345) >> 24);
  return bytes;
}

void AtomicWriteOfDecodedBytes(benchmark::State& state) {
  const auto dir = scratch_folder();
  const auto bytes = card_bytes();
  for (auto _ : state)
    if (!platform::write_atomically(dir / "card.png", std::span<const std::uint8_t>(bytes))) state.SkipWithError("write failed");
  state.SetBytesProcessed(state.iterations() * std::int64_t(kCardBytes));
  std::filesystem::remove_all(dir);
}

void WriteShareImage(benchmark::State& state) {
  const auto dir = scratch_folder();
  const host_share::WriteRequest request{"typing-test", host_share::encode_base64(card_bytes()), host_share::ShareDestination::Cache, dir / "share"};
  for (auto _ : state)
    if (!host_share::write_share_image(request)) state.SkipWithError("write failed");
  state.SetBytesProcessed(state.iterations() * std::int64_t(kCardBytes));
  std::filesystem::remove_all(dir);
}


// The bound: both writes timed in turns, so that a busy disk slows both alike, and their medians
// compared.
double card_over_floor(int rounds) {
  using Clock = std::chrono::steady_clock;
  const auto dir = scratch_folder();
  const auto bytes = card_bytes();
  const host_share::WriteRequest request{"typing-test", host_share::encode_base64(bytes), host_share::ShareDestination::Cache, dir / "share"};
  std::vector<double> floor_ms;
  std::vector<double> card_ms;
  const auto timed = [](auto&& write) {
    const auto start = Clock::now();
    if (!write()) std::abort();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  for (int round = 0; round < rounds; ++round) {
    const auto floor = [&] { return bool(platform::write_atomically(dir / "card.png", std::span<const std::uint8_t>(bytes))); };
    const auto card = [&] { return bool(host_share::write_share_image(request)); };
    if (round % 2 == 0) {
      floor_ms.push_back(timed(floor));
      card_ms.push_back(timed(card));
    } else {
      card_ms.push_back(timed(card));
      floor_ms.push_back(timed(floor));
    }
  }
  std::filesystem::remove_all(dir);
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double f = median(floor_ms);
  const double c = median(card_ms);
  const double ratio = c / f;
  std::printf("\nin turns, %d rounds: share card %.2f ms vs atomic write %.2f ms: %.2fx (limit %.1fx) %s\n", rounds, c, f,
              ratio, kLimit, ratio <= kLimit ? "ok" : "OVER");
  return ratio;
}

}  // namespace

BENCHMARK(AtomicWriteOfDecodedBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteShareImage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return card_over_floor(41) <= kLimit ? 0 : 1;
}

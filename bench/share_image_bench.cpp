// What writing a 1 MiB share card costs over writing its decoded bytes atomically: the strict
// decode, the PNG check, the name reservation and the pruning of the cache share folder. The
// card should stay within 1.5 times the floor.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host_share/share.hpp"
#include "platform/atomic_write.hpp"

namespace {

constexpr std::size_t kCardBytes = 1 << 20;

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

}  // namespace

BENCHMARK(AtomicWriteOfDecodedBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteShareImage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

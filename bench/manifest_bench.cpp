// Asset serving cost: decompressing the largest script of the embedded build on each request
// (what the shell does for every page load) against copying its decompressed bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "manifest/embedded.hpp"
#include "manifest/request.hpp"
#include "platform/log.hpp"

namespace {

// Three benchmarks handle the same script: fetching it from the table, serving it with policy and
// nonces, and copying bytes already decompressed. The table and the chosen script are
// function-local statics, set up on first use before a timed loop starts, and all three report
// through label, so their throughputs are comparable.
const manifest::UiAssetTable& table() {
  static const manifest::UiAssetTable t{manifest::embedded::ui_asset_record()};
  return t;
}

const manifest::AssetEntry& largest_script() {
  static const manifest::AssetEntry* largest = [] {
    const manifest::AssetEntry* best = nullptr;
    for (const auto& e : table().all_files()) {
      // The strict comparison keeps the first of equally large scripts. The table must hold at
      // least one .js or .mjs file, since the result is dereferenced.
      if ((e.key.ends_with(".js") || e.key.ends_with(".mjs")) && (!best || e.size > best->size))
        best = &e;
    }
    return best;
  }();
  return *largest;
}

void label(benchmark::State& state) {
  const auto& e = largest_script();
  state.SetLabel(std::string(e.key) + " " + std::to_string(e.size) + " B from " +
                 std::to_string(e.stored_size) + " B");
  // Counts decompressed bytes, not stored ones, for all three benchmarks.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.size));
}

void BM_GetFileLargestScript(benchmark::State& state) {
  const auto& e = largest_script();
  for (auto _ : state) {
    auto bytes = table().get_file(e.key);
    benchmark::DoNotOptimize(bytes->data());
  }
  label(state);
}

void BM_ServeLargestScript(benchmark::State& state) {
  const auto& e = largest_script();
  const auto policy = manifest::configured_csp();
  const auto nonces = manifest::system_nonce_source();
  for (auto _ : state) {
    // Building the request string is part of the timed work.
    auto served = manifest::serve_asset(table(), policy, std::string(e.key) + "?import", nonces);
    benchmark::DoNotOptimize(served->body.data());
  }
  label(state);
}

void BM_CopyLargestScript(benchmark::State& state) {
  // Fetched once outside the loop, so decompression stays out of the copy's time.
  const std::string source = *table().get_file(largest_script().key);
  for (auto _ : state) {
    // The new string is zero-filled before the copy, so allocation and filling are timed as well.
    std::string copy(source.size(), '\0');
    std::memcpy(copy.data(), source.data(), source.size());
    benchmark::DoNotOptimize(copy.data());
  }
  label(state);
}

}  // namespace

BENCHMARK(BM_GetFileLargestScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServeLargestScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyLargestScript)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // Installed before the benchmarks run, so log events go to an empty handler during the
  // measurements.
  platform::log::set_dispatcher([](const platform::log::Event&) {});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

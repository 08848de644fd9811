// Reading a preferences document with 10,000 typing-test results against the strict JSON parse of
// the same text alone (the floor: reading cannot skip parsing). The figure is the ratio printed at
// the end (document read / parse); the target is at most 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/preferences.hpp"

namespace {

std::string document_text() {
  platform::preferences::Preferences p;
  p.theme = platform::preferences::Theme::Dark;
  p.telemetry = platform::preferences::TelemetryConsent{true, false};
  for (std::uint32_t i = 0; i < 10'000; ++i)
    p.typing_test.history.push_back({1'700'000'000'000ull + i * 61'000ull, 60, 40 + i % 60, 70 + i % 50, 90 + i % 10,
                                     40 + i % 60, i % 7, i % 11});
  return nlohmann::ordered_json{{"version", 118}, {"value", platform::preferences::to_json(p)}}.dump();
}

const std::string kText = document_text();

void bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kText.size()));
}

void BM_Parse(benchmark::State& state) {
  for (auto _ : state) {
    auto value = platform::json::parse(kText);
    benchmark::DoNotOptimize(value);
  }
  bytes(state);
}

void BM_ReadDocument(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = platform::preferences::parse_preferences_document(std::string_view(kText));
    if (!doc) state.SkipWithError("the document did not read");
    benchmark::DoNotOptimize(doc);
  }
  bytes(state);
}

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double parse = times_["BM_Parse"], read = times_["BM_ReadDocument"];
    if (parse > 0)
      std::printf("document of %zu bytes: read / parse = %.2f (target <= 1.5)\n", kText.size(), read / parse);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// Secret redaction of log lines against a plain copy of the same bytes, in the same run: a typical
// 200-byte line, the same with a bearer token in it, a 4 KiB line and a 64 KiB one. The figure that matters is
// the ratio printed at the end (redaction time / copy time), which should stay flat as the line
// grows; the target for the 4 KiB line is at most 50. Path redaction of the 4 KiB line is shown
// beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/log_redaction.hpp"
#include "platform/path_redaction.hpp"

namespace {

std::string sized(std::string text, std::size_t size) {
  while (text.size() < size) text += text;
  text.resize(size);
  return text;
}

const std::string kTypical = sized(
    "2026-12-19T00:52:15.123456Z  INFO quillmoor_ipc_client: request answered method=\"device.config.get\" "
    "id=42 elapsed_ms=3 transport=pipe device=\"tallowmere-01\" bytes=512 status=ok retries=0 queue=1 ",
    200);
const std::string kTypicalSecret = sized(
    "2026-12-19T00:52:15.123456Z  WARN corvane_ui_lib::updates: feed request refused "
    "Authorization: Bearer eyJhbGciOiJFZERTQSJ9.c2VjcmV0 status=401 url=\"https://example.invalid/feed\" ",
    200);
const std::string kLong = sized(
    "2026-12-19T00:52:15.123456Z DEBUG corvane_ui_lib::preferences: document applied version=118 "
    "theme=\"dark\" widget=true hotkeys={timer: \"Ctrl+Alt+T\", focus: \"Ctrl+Alt+F\"} pipe=\"x\" ",
    4096);

void copy(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    std::string out(line);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void redact(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    std::string out = platform::logs::redact_line(line);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void redact_paths(benchmark::State& state, const std::string& line) {
  const auto rules = platform::path_redaction::build_rules("/home/alice");
  for (auto _ : state) {
    std::string out = platform::path_redaction::redact_paths(line, rules);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

BENCHMARK_CAPTURE(copy, typical_200, kTypical);
BENCHMARK_CAPTURE(redact, typical_200, kTypical);
BENCHMARK_CAPTURE(copy, secret_200, kTypicalSecret);
BENCHMARK_CAPTURE(redact, secret_200, kTypicalSecret);
BENCHMARK_CAPTURE(copy, long_4096, kLong);
BENCHMARK_CAPTURE(redact, long_4096, kLong);
BENCHMARK_CAPTURE(redact_paths, long_4096, kLong);
// Sixteen times the 4 KiB line: the ratio stays where it was when no pass rescans.
BENCHMARK_CAPTURE(copy, long_65536, sized(kLong, 65536));
BENCHMARK_CAPTURE(redact, long_65536, sized(kLong, 65536));

// Prints the usual table, then each redaction's time over the copy of the same line.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const std::string name = run.benchmark_name();
      const auto slash = name.find('/');
      if (slash == std::string::npos) continue;
      times_[name.substr(slash + 1)][name.substr(0, slash)] =
          run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nredaction time / plain copy time of the same line:\n");
    for (const auto& [line, by_kind] : times_) {
      const auto copy_time = by_kind.find("copy");
      if (copy_time == by_kind.end()) continue;
      for (const auto& [kind, time] : by_kind) {
        if (kind == "copy") continue;
        std::printf("  %-14s %-12s %8.1f ns vs %6.1f ns copy: %6.1fx\n", kind.c_str(), line.c_str(),
                    time, copy_time->second, time / copy_time->second);
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

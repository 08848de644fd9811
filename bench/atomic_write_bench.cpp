// What replacing a settings-sized file atomically costs over the physical floor: a plain write
// of the same bytes with one flush. The difference is the temporary file, the rename and the
// folder flush.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/atomic_write.hpp"
#include "platform/file_lock.hpp"

namespace {

std::filesystem::path scratch_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
  // mkdtemp puts the generated name into pattern itself, so the string returned below names the
  // folder just made.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void PlainWriteAndFlush(benchmark::State& state) {
  const auto dir = scratch_folder();
  const auto target = dir / "settings.json";
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0) {
      state.SkipWithError("plain write failed");
    }
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  std::filesystem::remove_all(dir);
}

void WriteAtomically(benchmark::State& state) {
  const auto dir = scratch_folder();
  const auto target = dir / "settings.json";
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    // Once the first round has created the target, later rounds measure replacing it.
    if (!platform::write_atomically(target, bytes)) state.SkipWithError("atomic write failed");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  std::filesystem::remove_all(dir);
}

void LockAndRelease(benchmark::State& state) {
  const auto dir = scratch_folder();
  const auto target = dir / "settings.json";
  for (auto _ : state) {
    // The lock lives for one iteration, so its destruction falls inside the timed loop along with
    // taking it.
    auto lock = platform::lock_file(target);
    if (!lock) state.SkipWithError("lock failed");
    benchmark::DoNotOptimize(lock);
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK(PlainWriteAndFlush)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(WriteAtomically)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(LockAndRelease);

}  // namespace

BENCHMARK_MAIN();

// Test-only: a program with the crash-report client and the fatal capture that then fails the
// way its first argument says, or, given "start", only delivers what an earlier run left.
//
// host_crash_crashing_child MODE SETTINGS_DIR CACHE_DIR ENDPOINT CA_FILE CONNECT_TO
#include <sys/resource.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "host_crash/fatal_capture.hpp"
#include "host_crash/https_transport.hpp"
#include "platform/crash_endpoint.hpp"
#include "platform/signal_stack.hpp"

namespace crash_child {

volatile int zero = 0;
int* volatile nowhere = nullptr;
volatile int depth_limit = INT_MAX;

[[gnu::noipa]] void write_through_null(int* target) { *target = 1; }

[[gnu::noipa]] int divide_by(int numerator, int divisor) { return numerator / divisor; }

[[gnu::noipa]] void call_abort() { std::abort(); }

[[gnu::noipa]] void throw_runtime_error() {
  throw std::runtime_error("could not open /home/alice/notes.txt");
}

[[gnu::noipa]] int recurse_without_end(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= depth_limit) return 0;
  return recurse_without_end(depth + 1) + frame[0];
}

}  // namespace crash_child

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: host_crash_crashing_child MODE SETTINGS CACHE ENDPOINT CA CONNECT_TO\n");
    return 2;
  }
  // The signal ends this process as it would any; no core file is wanted from a test.
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);

  const std::string_view mode = argv[1];
  host_updates::FetchOptions fetch;
  fetch.ca_file = argv[5];
  fetch.connect_to = {argv[6]};
  host_crash::ClientOptions options{{argv[2], argv[3], argv[3]},
                                    "0b6f1c3e-6a43-4f0e-9a57-3c1d2e4f5a6b",
                                    platform::crash::parse_endpoint(argv[4]),
                                    host_crash::https_transport(fetch)};
  options.retry_after = std::chrono::hours(1);
  options.flush_limit = std::chrono::seconds(30);  // a loaded test machine; the program waits 2 s
  const auto crash_dir = options.paths.cache_dir / "crash-reports";
  auto client = host_crash::start_client(std::move(options));
  host_crash::install_fatal_capture(crash_dir, client);
  host_crash::deliver_fatal_records(crash_dir, *client);

  using namespace crash_child;
  if (mode == "null-write") write_through_null(nowhere);
  else if (mode == "divide") std::printf("%d\n", divide_by(7, zero));
  else if (mode == "abort") call_abort();
  else if (mode == "throw") throw_runtime_error();
  else if (mode == "overflow") std::printf("%d\n", recurse_without_end(0));
  else if (mode == "thread-overflow")
    std::thread([] {
      platform::install_alternate_signal_stack();
      std::printf("%d\n", recurse_without_end(0));
    }).join();
  else if (mode != "start") return 2;
  return 0;
}

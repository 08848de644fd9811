#pragma once
// Test builds only (corvane-probe, corvane-with-standins): the crash-report ingest stand-in's
// arguments, and the commands a test's page script uses. The shipped program has none of this.

#include <cstdio>
#include <string>
#include <vector>

#include "host_app/run.hpp"

namespace host_app::test_program {

// Takes "--crash-endpoint URL", "--crash-ca FILE" or "--crash-connect-to HOST:PORT:ADDR:PORT" at
// args[i] (moving i past the value); answers whether it did.
inline bool take_crash_ingest_argument(const std::vector<std::string>& args, std::size_t& i, RunOptions& options) {
  if (i + 1 >= args.size()) return false;
  const auto& arg = args[i];
  if (arg == "--crash-endpoint") options.crash_endpoint = args[++i];
  else if (arg == "--crash-ca") options.crash_fetch.ca_file = args[++i];
  else if (arg == "--crash-connect-to") options.crash_fetch.connect_to.push_back(args[++i]);
  else return false;
  return true;
}

inline int* volatile nowhere = nullptr;
[[gnu::noipa]] inline void write_through_null(int* target) { *target = 1; }

// "probe_report" prints its report as one line of standard output; "probe_crash" ends the
// program with a real SIGSEGV, as a fault of its own code would.
inline bool handle_probe_command(shell::CommandCall& call) {
  if (call.command == "probe_crash") {
    write_through_null(nowhere);
    return true;
  }
  if (call.command != "probe_report") return false;
  std::printf("%s\n", call.args.value("report", nlohmann::json()).dump().c_str());
  std::fflush(stdout);
  call.responder.resolve(nullptr);
  return true;
}

}  // namespace host_app::test_program

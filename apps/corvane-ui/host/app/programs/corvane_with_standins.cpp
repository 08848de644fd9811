// Test builds only: the program exactly as shipped, except that its HTTP plug-in and its updater
// trust a test CA and reach the cloud's and the update feed's host names at loopback stand-ins,
// its updater checks releases with the stand-in signer's key, and its crash reports go to the
// ingest stand-in. The shipped program reads no such
// address or CA from anywhere. A page script may be added (real-window tests drive the page with
// it and read its reports on standard output, as with corvane-probe). An update or rollback
// starts the new program with these same options.
//
// corvane-with-standins [--http-ca FILE] [--http-connect-to HOST:PORT:ADDR:PORT]...
//                       [--updater-ca FILE] [--updater-connect-to HOST:PORT:ADDR:PORT]...
//                       [--updater-pubkey BASE64] [--crash-endpoint URL] [--crash-ca FILE]
//                       [--crash-connect-to HOST:PORT:ADDR:PORT]... [--page-script FILE]
//                       [program arguments...]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host_app/build_flavour.hpp"
#include "host_app/run.hpp"
#include "test_program_options.hpp"

int main(int argc, char** argv) {
  host_app::RunOptions options;
  std::vector<std::string> scripts;
  std::vector<std::string> args{argv[0]};
  const std::vector<std::string> given(argv, argv + argc);
  for (std::size_t i = 1; i < given.size(); ++i) {
    std::string arg = given[i];
    bool has_value = i + 1 < given.size();
    if (host_app::test_program::take_crash_ingest_argument(given, i, options)) {
    } else if (arg == "--http-ca" && has_value) {
      options.http.ca_file = given[++i];
    } else if (arg == "--http-connect-to" && has_value) {
      options.http.connect_to.emplace_back(given[++i]);
    } else if (arg == "--updater-ca" && has_value) {
      options.updater_fetch.ca_file = given[++i];
    } else if (arg == "--updater-connect-to" && has_value) {
      options.updater_fetch.connect_to.emplace_back(given[++i]);
    } else if (arg == "--updater-pubkey" && has_value) {
      options.updater_public_key = given[++i];
    } else if (arg == "--page-script" && has_value) {
      std::ifstream file(given[++i]);
      if (!file) {
        std::fprintf(stderr, "corvane-with-standins: cannot read the page script %s\n", given[i].c_str());
        return 2;
      }
      scripts.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else {
      args.push_back(std::move(arg));
    }
  }
  options.args = std::move(args);
  options.relaunch_args.assign(argv, argv + argc);
  options.flavour = host_app::kBuildFlavour;
  options.page_scripts = std::move(scripts);
  options.extra_commands = host_app::test_program::handle_probe_command;
  return host_app::run(std::move(options));
}

// Test builds only: the program exactly as shipped, except that its HTTP plug-in and its updater
// trust a test CA and reach the cloud's and the update feed's host names at loopback stand-ins,
// and its updater checks releases with the stand-in signer's key. The shipped program reads no such
// address or CA from anywhere. A page script may be added (real-window tests drive the page with
// it and read its reports on standard output, as with corvane-probe).
//
// corvane-with-standins [--http-ca FILE] [--http-connect-to HOST:PORT:ADDR:PORT]...
//                       [--updater-ca FILE] [--updater-connect-to HOST:PORT:ADDR:PORT]...
//                       [--updater-pubkey BASE64] [--page-script FILE] [program arguments...]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host_app/run.hpp"

int main(int argc, char** argv) {
  host_app::RunOptions options;
  std::vector<std::string> scripts;
  std::vector<std::string> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--http-ca" && has_value) {
      options.http.ca_file = argv[++i];
    } else if (arg == "--http-connect-to" && has_value) {
      options.http.connect_to.emplace_back(argv[++i]);
    } else if (arg == "--updater-ca" && has_value) {
      options.updater_fetch.ca_file = argv[++i];
    } else if (arg == "--updater-connect-to" && has_value) {
      options.updater_fetch.connect_to.emplace_back(argv[++i]);
    } else if (arg == "--updater-pubkey" && has_value) {
      options.updater_public_key = argv[++i];
    } else if (arg == "--page-script" && has_value) {
      std::ifstream file(argv[++i]);
      if (!file) {
        std::fprintf(stderr, "corvane-with-standins: cannot read the page script %s\n", argv[i]);
        return 2;
      }
      scripts.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else {
      args.push_back(std::move(arg));
    }
  }
  options.args = std::move(args);
  options.page_scripts = std::move(scripts);
  options.extra_commands = [](shell::CommandCall& call) {
    if (call.command != "probe_report") return false;
    std::printf("%s\n", call.args.value("report", nlohmann::json()).dump().c_str());
    std::fflush(stdout);
    call.responder.resolve(nullptr);
    return true;
  };
  return host_app::run(std::move(options));
}

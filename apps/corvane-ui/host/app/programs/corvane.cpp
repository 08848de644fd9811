/*
 * Starts the host with the command line and build flavour, leaving all other options at defaults.
 */
#include "host_app/build_flavour.hpp"
#include "host_app/run.hpp"

int main(int argc, char** argv) {
  host_app::RunOptions options;
  options.args = std::vector<std::string>(argv, argv + argc);
  options.flavour = host_app::kBuildFlavour;
  return host_app::run(std::move(options));
}

// Lays out the first install of a signed release archive in the per-user install root, with the
// code an update runs: versions/<version>-<random> and `current` naming it.
//
//   corvane-first-install ARCHIVE VERSION SIGNATURE PUBKEY [ROOT]
//
// SIGNATURE and PUBKEY are Base64 of the minisign signature and public key files, as a release
// description and the program's settings carry them. ROOT defaults to
// <local data>/Quillmoor/Corvane/app. Prints the program to start.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_updates/install.hpp"
#include "host_updates/install_root.hpp"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: corvane-first-install ARCHIVE VERSION SIGNATURE PUBKEY [ROOT]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "corvane-first-install: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::path root;
  if (argc == 6) {
    root = argv[5];
  } else {
    auto found = host_updates::install_root_path(platform::process_environment());
    if (!found) {
      std::fprintf(stderr, "corvane-first-install: %s\n", found.error().c_str());
      return 1;
    }
    root = *found;
  }
  host_updates::FoundUpdate release;
  release.version = argv[2];
  release.signature = argv[3];
  auto program = host_updates::install_signed_release(argv[4], root, release, bytes, "corvane", std::nullopt,
                                                      platform::system_fs_ops());
  if (!program) {
    std::fprintf(stderr, "corvane-first-install: %s\n", program.error().c_str());
    return 1;
  }
  std::printf("%s\n", program->c_str());
  return 0;
}

// Prints the per-user folders and the service's file paths as this user's session resolves them.

#include <cstdio>
#include <string>

#include "platform/paths.hpp"

namespace {

// Pads the label to 22 columns so that the values line up.
void print_line(const char* label, const std::string& value) { std::printf("%-22s %s\n", label, value.c_str()); }

// Puts the error text in place of the path, so one path that cannot be resolved does not keep the
// others from being printed.
std::string or_error(const std::expected<std::filesystem::path, platform::PathsError>& path) {
  return path ? path->string() : "error: " + path.error().text();
}

}  // namespace

int main() {
  auto paths = platform::resolve_user_paths();
  // Only this failure ends the program, because the folder lines and several of the file paths
  // below are taken from the resolved value.
  if (!paths) {
    std::fprintf(stderr, "could not resolve per-user paths %s\n", paths.error().debug().c_str());
    return 1;
  }
  // The instance name is optional, and its absence is printed, not treated as an error.
  const auto instance = platform::instance_name();
  print_line("instance:", instance ? *instance : "(none)");
  print_line("settings folder:", paths->settings_dir.string());
  print_line("cache folder:", paths->cache_dir.string());
  print_line("logs folder:", paths->logs_dir.string());
  print_line("settings file:", platform::settings::settings_path(*paths).string());
  print_line("install id:", platform::install_id_path(*paths).string());
  print_line("discovery file:", or_error(platform::discovery_path()));
  print_line("fallback discovery:", or_error(platform::fallback_discovery_path()));
  print_line("start-up failure:", or_error(platform::startup_failure_path()));
  return 0;
}

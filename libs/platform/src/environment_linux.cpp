/*
 * Looks up environment variables and the current user's home directory from the password database,
 * giving nullopt when there is none.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/paths.hpp"

namespace platform {

std::optional<std::string> Environment::get(std::string_view name) const {
  // The copy supplies the terminating NUL that a string_view may lack. A variable set to nothing
  // yields an empty string.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> Environment::passwd_home() const {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing user returns 0 with found null, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

const Environment& process_environment() {
  static const Environment env;
  return env;
}

}  // namespace platform

// The page chooses the path and the address: any bytes reach these guards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host_ipc/openers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // A letter comes only from a drive root or bare drive, and never names the system drive.
  if (auto letter = host_ipc::removable_drive_letter(input, "C:")) {
    std::string_view rest = input.starts_with("\\\\?\\") ? input.substr(4) : input;
    if (rest.size() < 2 || rest.size() > 3 || rest[0] != *letter || rest[1] != ':') std::abort();
    if (*letter == 'c' || *letter == 'C') std::abort();
  }

  // An address that passes holds a settings scheme and none of the metacharacters.
  if (host_ipc::check_settings_url(input)) {
    if (!input.starts_with("ms-settings:") && !input.starts_with("x-apple.systempreferences:"))
      std::abort();
    if (input.find_first_of(std::string_view{"&|^<>\"'`\n\r\0$%;()", 16}) != std::string_view::npos)
      std::abort();
  }

  // The mount table is read as it comes; whatever it says, "/" is never a drive root.
  auto mounts = host_ipc::parse_mountinfo(input);
  if (host_ipc::is_removable_mount_root("/", mounts, "/home/me")) std::abort();
  return 0;
}

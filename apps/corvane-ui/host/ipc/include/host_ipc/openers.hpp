#pragma once
// The two commands that hand something to the desktop: the root of a device's removable drive
// and an operating-system settings page. Guards run first, so a page can open nothing else.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugins/desktop.hpp"

namespace host_ipc {

// The drive letter of a drive root or bare drive ("E:", "e:\", "\\?\E:\") that is not the
// system drive, or nothing. `system_drive` is the SystemDrive variable (unset: "C:"; empty:
// refuses no letter). The letter keeps the case it was written in.
std::optional<char> removable_drive_letter(std::string_view path,
                                           std::optional<std::string_view> system_drive);

// The guards of a settings address: an exact-case settings scheme and no shell metacharacter.
std::expected<void, std::string> check_settings_url(std::string_view url);

// One line of /proc/self/mountinfo: where it is mounted and what it mounts.
struct Mount {
  std::string mount_point;
  std::string source;
  bool operator==(const Mount&) const = default;
};
// The mount table in its order; the kernel's octal escapes (\040 for a space) decoded, lines
// that do not parse skipped.
std::vector<Mount> parse_mountinfo(std::string_view text);

// A path that is the mount point of a device (a /dev/ source) other than the mounts holding
// "/" and the home folder: the root of a drive the user plugged in.
bool is_removable_mount_root(std::string_view path, const std::vector<Mount>& mounts,
                             std::string_view home);

using MountTableReader = std::function<std::expected<std::string, std::string>()>;
MountTableReader system_mount_table();  // /proc/self/mountinfo

struct OpenPathServices {
  MountTableReader mounts;
  std::string home;                  // the user's home folder
  shell::plugins::Spawner spawn;     // starts the desktop's opener
};

// Opens a removable drive's root in the desktop's file manager (xdg-open).
std::expected<void, std::string> open_path(std::string_view path, const OpenPathServices& services);

// No program on this system opens Windows or macOS settings addresses, so an address that
// passes the guards is answered with our own refusal and nothing is started.
std::expected<void, std::string> open_settings_url(std::string_view url);

inline constexpr std::string_view kOutsideRemovable =
    "refusing to open a path outside a removable volume";
inline constexpr std::string_view kNotDirectory = "refusing to open a non-directory path";
inline constexpr std::string_view kNoSettingsOpener =
    "no program on this system opens Windows or macOS settings pages";

}  // namespace host_ipc

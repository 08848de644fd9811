/*
 * Decides whether a path or settings address may be handed to the desktop, and starts xdg-open for
 * a path that passes. open_path reads the mount table once, checks the path as written, resolves
 * links, then checks the resolved path against the same table before it spawns anything. The path
 * helpers work on text alone, so mount points and paths are normalised before they are compared.
 * Failures come back as error text, never as exceptions thrown on purpose.
 */
#include "host_ipc/openers.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host_ipc {
namespace {

// Fixed ASCII ranges, so the answer does not depend on the locale and bytes above 127 are not
// letters.
bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The length is given because the set contains a NUL; without it the view would end there and miss
// the characters after it.
constexpr std::string_view kMetacharacters{"&|^<>\"'`\n\r\0$%;()", 16};

std::string decode_octal_escapes(std::string_view field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The index check keeps all three digits inside the field; a backslash without three octal
    // digits after it is copied as it is.
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space.
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

// A path compared as a mount point: one slash between parts and none at the end, except "/".
std::string trimmed(std::string_view path) {
  // "//media///usb/" becomes "/media/usb". Dots and links are left alone; open_path resolves those
  // with realpath.
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The mount that holds `path`: the last listed mount whose point is the longest prefix.
const Mount* holding_mount(std::string_view path, const std::vector<Mount>& mounts) {
  const Mount* best = nullptr;
  for (const auto& m : mounts) {
    const std::string& point = m.mount_point;
    // The slash test stops "/home" from holding "/homes/me". With equal lengths the later mount
    // wins, because it lies on top of the earlier one.
    bool holds = point == "/" || path == point ||
                 (path.size() > point.size() && path.starts_with(point) && path[point.size()] == '/');
    if (holds && (!best || point.size() >= best->mount_point.size())) best = &m;
  }
  return best;
}

}  // namespace

std::optional<char> removable_drive_letter(std::string_view path,
                                           std::optional<std::string_view> system_drive) {
  std::string_view system = system_drive.value_or("C:");
  if (path.starts_with("\\\\?\\")) {
    path.remove_prefix(4);
    if (path.empty()) return std::nullopt;
  }
  // After the prefix is removed, "E:" and "E:\" fit, while "E:/" and "E:\photos" do not.
  bool shape = (path.size() == 2 || (path.size() == 3 && path[2] == '\\')) && ascii_letter(path[0]) &&
               path[1] == ':';
  if (!shape) return std::nullopt;
  if (!system.empty() && ascii_upper(system[0]) == ascii_upper(path[0])) return std::nullopt;
  return path[0];
}

std::expected<void, std::string> check_settings_url(std::string_view url) {
  if (!url.starts_with("ms-settings:") && !url.starts_with("x-apple.systempreferences:"))
    return std::unexpected("refusing to open non-settings URL: " + std::string(url));
  if (url.find_first_of(kMetacharacters) != std::string_view::npos)
    return std::unexpected("refusing to open settings URL with shell metacharacters: " + std::string(url));
  return {};
}

std::vector<Mount> parse_mountinfo(std::string_view text) {
  std::vector<Mount> mounts;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    // Splitting comes before decoding, or a space in a mount point would break it into two fields.
    for (std::string f; fields >> f;) parts.push_back(f);
    // id parent major:minor root mount-point options [optional...] - type source super-options
    if (parts.size() < 6) continue;
    std::size_t dash = 6;
    while (dash < parts.size() && parts[dash] != "-") ++dash;
    // Also skips a line with no dash, where dash has reached the end.
    if (dash + 2 >= parts.size()) continue;
    // "40 25 8:17 / /media/My\040Disk rw - vfat /dev/sdb1 rw" has its dash at field 6, so it gives
    // "/media/My Disk" and "/dev/sdb1".
    mounts.push_back({decode_octal_escapes(parts[4]), decode_octal_escapes(parts[dash + 2])});
  }
  return mounts;
}

bool is_removable_mount_root(std::string_view path, const std::vector<Mount>& mounts,
                             std::string_view home) {
  if (!path.starts_with('/')) return false;
  std::string point = trimmed(path);
  if (point == "/") return false;
  // The topmost mount on that point decides what is there now.
  const Mount* top = nullptr;
  for (const auto& m : mounts)
    if (trimmed(m.mount_point) == point) top = &m;
  if (!top || !top->source.starts_with("/dev/")) return false;
  // With home "/home/me" and a device mounted on "/home", that mount holds the home folder and is
  // refused. An empty home skips this check.
  if (!home.empty()) {
    std::vector<Mount> normal = mounts;
    for (auto& m : normal) m.mount_point = trimmed(m.mount_point);
    const Mount* home_mount = holding_mount(trimmed(home), normal);
    if (home_mount && home_mount->mount_point == point) return false;
  }
  return true;
}

MountTableReader system_mount_table() {
  // The table is read on each call, so a drive plugged in later is seen.
  return []() -> std::expected<std::string, std::string> {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    if (!in) return std::unexpected(std::string("cannot read /proc/self/mountinfo: ") + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
}

std::expected<void, std::string> open_path(std::string_view path, const OpenPathServices& services) {
  auto table = services.mounts();
  // An unreadable table can vouch for no drive.
  std::vector<Mount> mounts = table ? parse_mountinfo(*table) : std::vector<Mount>{};
  if (!is_removable_mount_root(path, mounts, services.home))
    return std::unexpected(std::string(kOutsideRemovable));

  // realpath needs a terminated string, which a string_view does not promise.
  std::string written(path);
  char resolved[PATH_MAX];
  if (!::realpath(written.c_str(), resolved))
    return std::unexpected(std::string("path not accessible: ") + std::strerror(errno));
  std::string canonical(resolved);

  struct stat info {};
  if (::stat(canonical.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::unexpected(std::string(kNotDirectory));

  // A link may have led somewhere else: the place it resolved to must pass on its own.
  if (!is_removable_mount_root(canonical, mounts, services.home))
    return std::unexpected(std::string(kOutsideRemovable));

  // The resolved path is passed on, not the one written, so what is opened is what the second
  // check accepted.
  if (auto started = services.spawn({"xdg-open", canonical}); !started)
    return std::unexpected("open path: " + started.error());
  return {};
}

std::expected<void, std::string> open_settings_url(std::string_view url) {
  // A refused address keeps the guard's own message; one that passes still ends in an error, so
  // this function never reports success.
  if (auto guarded = check_settings_url(url); !guarded) return guarded;
  return std::unexpected("open settings URL: " + std::string(kNoSettingsOpener));
}

}  // namespace host_ipc

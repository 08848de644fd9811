/*
 * Finds the user's download directory from the desktop's user-dirs.dirs file. user_download_dir
 * locates and reads that file and hands its text to xdg_download_dir; when no entry results, it
 * falls back to the home directory itself.
 */
#include "platform/user_dirs.hpp"

#include <fstream>
#include <sstream>
#include <string>

namespace platform {

std::optional<std::filesystem::path> xdg_download_dir(std::string_view text, const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string_view entry = std::string_view(line).substr(start);
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
    if (!entry.starts_with(key)) continue;
    std::string_view value = entry.substr(key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.remove_suffix(1);
    // The size check keeps a single quote mark from serving as both the opening and the closing
    // one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // With home "/home/u", "$HOME/Downloads" becomes "/home/u/Downloads". Other relative values
    // are ignored and leave an earlier match in place.
    if (value.starts_with("$HOME/") && !home.empty()) found = home / std::string(value.substr(6));
    else if (value.starts_with("/")) found = std::filesystem::path(std::string(value));
    // the last valid line wins, as the desktop reads it
  }
  return found;
}

std::optional<std::filesystem::path> user_download_dir(const Environment& env) {
  auto home = home_dir(env);
  std::filesystem::path config;
  // A relative XDG_CONFIG_HOME counts as unset, so the ".config" directory under home is used.
  if (auto given = env.get("XDG_CONFIG_HOME"); given && !given->empty() && given->front() == '/') config = *given;
  else if (home) config = *home / ".config";
  if (!config.empty()) {
    std::ifstream file(config / "user-dirs.dirs");
    if (file) {
      std::ostringstream text;
      text << file.rdbuf();
      if (auto downloads = xdg_download_dir(text.str(), home ? *home : std::filesystem::path{})) return downloads;
    }
  }
  if (home) return *home;
  return std::nullopt;
}

}  // namespace platform

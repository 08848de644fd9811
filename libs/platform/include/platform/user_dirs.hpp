#pragma once
// The user's Downloads folder as the desktop names it.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/paths.hpp"

namespace platform {

// XDG_DOWNLOAD_DIR of user-dirs.dirs ("$HOME/…" or an absolute path) in $XDG_CONFIG_HOME (else
// ~/.config); a value of another form is not used.
std::optional<std::filesystem::path> xdg_download_dir(std::string_view user_dirs_text, const std::filesystem::path& home);

// The Downloads folder, else the home folder, else none.
std::optional<std::filesystem::path> user_download_dir(const Environment& env = process_environment());

}  // namespace platform

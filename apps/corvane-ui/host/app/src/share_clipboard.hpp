#pragma once
// A share card put on the desktop's clipboard as an image, on the main thread.

#include <expected>
#include <filesystem>
#include <string>

#include "shell/app.hpp"

namespace host_app {

std::expected<void, std::string> copy_png_to_clipboard(shell::App& app, const std::filesystem::path& png);

}  // namespace host_app

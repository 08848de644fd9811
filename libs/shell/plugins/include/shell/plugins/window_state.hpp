#pragma once
// Keeps each window's size, position, maximized, decorated and full-screen state in one file
// across runs. Whether a window is visible is never kept: that is the program's decision.

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "shell/plugin.hpp"
#include "shell/window.hpp"

namespace shell::plugins {

using WindowStates = std::map<std::string, WindowPlacement, std::less<>>;

// Reads the file's text. A malformed file, or a malformed entry, reads as nothing for it.
WindowStates parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStates& states);

inline constexpr std::string_view kWindowStateFile = ".window-state.json";

class WindowStatePlugin final : public Plugin {
 public:
  explicit WindowStatePlugin(std::filesystem::path folder,
                             std::string file_name = std::string(kWindowStateFile));
  std::string_view name() const override { return "window-state"; }
  std::expected<void, std::string> initialize(App& app) override;
  void window_created(Window& window) override;
  void window_event(Window& window, const WindowEvent& event) override;
  void exiting(App& app) override;
  void invoke(App& app, PluginCall call) override;

  // Records the window's placement and writes the file.
  std::expected<void, std::string> save(Window& window);
  std::expected<void, std::string> save_all(App& app);
  std::filesystem::path path() const { return folder_ / file_name_; }

 private:
  std::expected<void, std::string> write();

  std::filesystem::path folder_;
  std::string file_name_;
  WindowStates states_;
};

}  // namespace shell::plugins

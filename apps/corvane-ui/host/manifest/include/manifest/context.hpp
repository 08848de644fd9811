#pragma once
// The whole built-in manifest as one value, built once at start-up on its own thread.

#include <cstdint>
#include <expected>
#include <string_view>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

#include "manifest/assets.hpp"
#include "manifest/capabilities.hpp"
#include "manifest/csp.hpp"
#include "manifest/semantic_version.hpp"

namespace manifest {

struct WindowConfig {
  std::string label;
  std::string url;  // an application page of the embedded files
  std::string title;
  double width = 0;
  double height = 0;
  bool maximized = false;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool drag_drop = true;
  bool center = false;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool incognito = false;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;  // unset: the build's default
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dist;
  boost::urls::url dev_url;
  std::vector<WindowConfig> windows;
  CspDirectives csp;
  std::vector<std::string> bundle_icons;
  std::vector<std::string> external_bin;
  nlohmann::ordered_json plugins;  // plug-in name to its settings
};

// The update feed's origin, "https://" + the build's feed host (no path, no trailing slash).
std::string update_feed_base();

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The default window icon: PNG bytes and the size its header declares.
struct WindowIcon {
  std::span<const std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Width and height from a PNG's header, or why it is not a PNG.
std::expected<WindowIcon, std::string> read_png_icon(std::span<const std::uint8_t> png);

struct GeneratedContext {
  AppConfig config;
  PackageInfo package_info;
  std::unique_ptr<UiAssetTable> assets;
  std::optional<WindowIcon> default_window_icon;
  CapabilityTable capabilities;
};

// Fills `slot`; throws only on a broken constant or exhausted memory.
void generate_context(GeneratedContext& slot, UiAssetRecord assets,
                      std::span<const std::uint8_t> icon_png);

// Runs `build` on a thread named for it with an 8 MiB stack and waits for it. A failure to
// create the thread, or an exception escaping `build`, writes one line to standard error and
// ends the process with exit code 101.
GeneratedContext create_context_on_thread(
    const std::function<void(GeneratedContext&)>& build);

inline constexpr std::size_t kManifestThreadStack = 8 * 1024 * 1024;

}  // namespace manifest

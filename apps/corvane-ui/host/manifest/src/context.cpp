/*
 * Assembles the built-in context from constants, the asset record and the icon bytes.
 * generate_context prepares its parts in local values and moves them into the caller's slot at the
 * end, so an exception while they are being prepared leaves the slot untouched. A development
 * address or version that does not parse throws, whereas an unreadable icon costs only the icon
 * and a warning.
 */
#include "manifest/context.hpp"

#include <charconv>
#include <stdexcept>

#include <boost/url/parse.hpp>

#include "platform/log.hpp"

#ifndef CORVANE_UPDATE_FEED_HOST
#define CORVANE_UPDATE_FEED_HOST "updates.pembertal.com"
#endif
#ifndef CORVANE_UPDATER_PUBKEY
#define CORVANE_UPDATER_PUBKEY                                                           \
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTlFNTE0NTRBQjY0N0YwQwpSV1FNZjJTc" \
  "lZCVGxxZjhVZHc3WTZZVjI3TnpFT0NIVGRHKzZIajVGUUV0bzBNRFk2WG0waGlKcAo="
#endif

namespace manifest {
namespace {

constexpr std::string_view kProductName = "Quillmoor Corvane";
constexpr std::string_view kVersion = CORVANE_VERSION;

WindowConfig main_window() {
  WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = kProductName;
  window.width = 1280.0;
  window.height = 900.0;
  window.maximized = true;
  return window;
}

nlohmann::ordered_json plugin_settings() {
  nlohmann::ordered_json plugins;
  // The nesting of braces decides the JSON shape: a list of name and value pairs becomes an
  // object, a list holding one text becomes an array of one.
  plugins["deep-link"] = {{"desktop", {{"schemes", {"quillmoor-corvane"}}}}};
  plugins["updater"] = {
      {"endpoints", {update_feed_base() + "/corvane/release/manifest.json"}},
      {"pubkey", CORVANE_UPDATER_PUBKEY},
      {"windows", {{"installMode", "passive"}}},
  };
  return plugins;
}

// PNG stores its numbers with the highest byte first: 00 00 02 00 reads as 512. The caller must
// make sure that four bytes exist from "at" on.
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

}  // namespace

std::string update_feed_base() { return std::string("https://") + CORVANE_UPDATE_FEED_HOST; }

std::expected<WindowIcon, std::string> read_png_icon(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The 24 bytes are the signature (8), the first chunk's length and type (4 + 4), the width (4)
  // and the height (4), so the reads at 12, 16 and 20 stay in range.
  if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) {
    return std::unexpected("not a PNG image");
  }
  if (!std::equal(png.begin() + 12, png.begin() + 16, "IHDR")) {
    return std::unexpected("PNG image without a header chunk");
  }
  // The icon views the given bytes without copying them, so they must outlive it. The image data
  // behind the header is not examined.
  WindowIcon icon{png, be32(png, 16), be32(png, 20)};
  if (icon.width == 0 || icon.height == 0) return std::unexpected("PNG image of size zero");
  return icon;
}

void generate_context(GeneratedContext& slot, UiAssetRecord assets,
                      std::span<const std::uint8_t> icon_png) {
  AppConfig config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = "com.pembertal.quillmoor-corvane";
  config.frontend_dist = "../dist";
  auto dev_url = boost::urls::parse_uri("http://localhost:1420/");
  if (!dev_url) throw std::logic_error("the development server address does not parse");
  config.dev_url = *dev_url;
  config.windows.push_back(main_window());
  config.csp = configured_csp();
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.external_bin = {"binaries/quillmoor-corvaned"};
  config.plugins = plugin_settings();

  std::optional<WindowIcon> icon;
  if (auto loaded = read_png_icon(icon_png)) {
    icon = *loaded;
  } else {
    platform::log::warn(
        "corvane_ui_lib",
        "failed to load the default window icon from the application icon resource: " +
            loaded.error());
  }

  // The text comes from the build's CORVANE_VERSION; one with a leading zero, such as "1.02.0",
  // ends here.
  auto version = parse_semantic_version(kVersion);
  if (!version) throw std::logic_error("the package version does not parse");
  PackageInfo package{std::string(kProductName), *version, "Pembertal <support@pembertal.com>",
                      "Quillmoor Corvane desktop UI", "corvane-ui"};

  CapabilityTable capabilities = build_capability_table();

  slot.config = std::move(config);
  slot.package_info = std::move(package);
  slot.assets = std::make_unique<UiAssetTable>(assets);
  slot.default_window_icon = icon;
  slot.capabilities = std::move(capabilities);
}

}  // namespace manifest

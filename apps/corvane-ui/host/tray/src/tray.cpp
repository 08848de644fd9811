/*
 * Turns a choice between two fixed item lists into menu entries, paints the icon in code, and
 * routes menu and click events to the callbacks of a TrayHost. build_tray_icon ties these
 * together: it starts with the short menu and hands the plug-in two handlers that share one host.
 * The later calls look the icon up by its id on the main thread, so until build_tray_icon has
 * succeeded they change nothing and still report success.
 */
#include "tray/tray.hpp"

#include <algorithm>
#include <cmath>

#include "platform/log.hpp"
#include "shell/app.hpp"

namespace tray {
namespace {

using shell::plugins::TrayMenuEntry;
using Item = TrayMenuItem;

constexpr Item kWithout[] = {Item::OpenWindow, Item::Separator, Item::Quit};
// Order matters beyond looks: the GUI test picks rows by position, such as 3 for Start timer and 9
// for Quit.
constexpr Item kWith[] = {Item::OpenWindow,      Item::TypingSpeedWidget, Item::Separator,
                          Item::StartTimer,      Item::PauseTimer,        Item::ResetTimer,
                          Item::ResetWordometer, Item::ToggleFocusProfile, Item::Separator,
                          Item::Quit};

struct ItemInfo {
  std::string_view id;
  std::string_view text;
};

// The one place that pairs an item with its id and label. The ids come back as plain strings in
// on_tray_menu_event, so a changed id must change there or in kDeviceActions too. A separator
// falls out of the switch to the empty pair.
ItemInfo info(Item item) {
  switch (item) {
    case Item::OpenWindow: return {"corvane:open-window", "Open Quillmoor Corvane"};
    case Item::TypingSpeedWidget: return {"corvane:typing-speed-widget", "Typing speed widget"};
    case Item::StartTimer: return {"timer.start", "Start timer"};
    case Item::PauseTimer: return {"timer.pause", "Pause timer"};
    case Item::ResetTimer: return {"timer.reset", "Reset timer"};
    case Item::ResetWordometer: return {"wordometer.reset", "Reset wordometer"};
    case Item::ToggleFocusProfile: return {"focus.toggleProfile", "Toggle Focus Profile"};
    case Item::Quit: return {"corvane:quit", "Quit"};
    case Item::Separator: break;
  }
  return {};
}

// Ids passed on to the front-end unchanged. They must be spelled as in info(); one that differs
// ends in the unknown-id branch, which only logs.
constexpr std::string_view kDeviceActions[] = {"timer.start", "timer.pause", "timer.reset",
                                               "wordometer.reset", "focus.toggleProfile"};

// Coverage of one point by the picture: a rounded square in the brand's teal with a white
// quill across it.
struct Rgba {
  double r, g, b, a;
};

double segment_distance(double px, double py, double ax, double ay, double bx, double by,
                        double* along) {
  double dx = bx - ax, dy = by - ay;
  // Projection of the point onto the line, as a fraction of the way from a to b. For a (12, 34), b
  // (33, 9) and the point (22.5, 21.5) it is 533 / 1066 = 0.5. The two ends must differ, or this
  // divides by zero.
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  // Beyond either end the distance is measured to that end, which gives strokes round caps.
  t = std::clamp(t, 0.0, 1.0);
  *along = t;
  double cx = ax + t * dx - px, cy = ay + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

Rgba sample(double x, double y) {
  constexpr double size = 44, radius = 10, inset = 1;
  // Nearest point of the inner square from 11 to 33. Anything farther than the radius from it lies
  // outside the rounded square: (43.5, 22) clamps to (33, 22), is 10.5 away, and stays
  // transparent.
  double qx = std::clamp(x, inset + radius, size - inset - radius);
  double qy = std::clamp(y, inset + radius, size - inset - radius);
  if (std::hypot(x - qx, y - qy) > radius) return {0, 0, 0, 0};
  Rgba colour{0x1f / 255.0, 0x6f / 255.0, 0x78 / 255.0, 1};
  double along = 0;
  // The vane widens from the nib (t = 0) towards the top and narrows again at its tip.
  double d = segment_distance(x, y, 12, 34, 33, 9, &along);
  // 1.2 at both ends and about 5.1 halfway; the square root moves the widest place past the
  // middle, towards the top.
  double half_width = 1.2 + 5.5 * std::sin(along * 3.14159265) * std::sqrt(along);
  if (d <= half_width) {
    bool shaft = d < 0.8 && along > 0.15;
    colour = shaft ? Rgba{0xc8 / 255.0, 0xe6 / 255.0, 0xe8 / 255.0, 1} : Rgba{1, 1, 1, 1};
  }
  double nib = 0;
  // Tested last, so the nib's white wins over both the teal and the vane. The stroke passes
  // through (12, 34), where the vane starts, which leaves no gap between them.
  if (segment_distance(x, y, 9, 37, 12.5, 33.5, &nib) <= 1.1) colour = {1, 1, 1, 1};
  return colour;
}

}  // namespace

std::span<const TrayMenuItem> tray_menu_items(bool with_device_items) {
  if (with_device_items) return kWith;
  return kWithout;
}

std::string_view item_id(TrayMenuItem item) { return info(item).id; }
std::string_view item_text(TrayMenuItem item) { return info(item).text; }

std::expected<std::vector<TrayMenuEntry>, std::string> build_tray_menu(bool with_device_items) {
  std::vector<TrayMenuEntry> entries;
  for (auto item : tray_menu_items(with_device_items)) {
    if (item == Item::Separator) entries.push_back(TrayMenuEntry{"", "", true});
    else entries.push_back(TrayMenuEntry{std::string(item_id(item)), std::string(item_text(item)), false});
  }
  return entries;
}

shell::plugins::TrayImage draw_tray_icon() {
  constexpr int size = 44, samples = 4;
  // Four bytes a pixel, all zero at first, so a pixel no sample hits stays fully transparent.
  shell::plugins::TrayImage image{size, size, std::vector<std::uint8_t>(size * size * 4)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgba sum{0, 0, 0, 0};
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          // Sixteen samples a pixel, at offsets 0.125, 0.375, 0.625 and 0.875 each way, smooth the
          // edges.
          auto c = sample(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples);
          sum.r += c.r * c.a;
          sum.g += c.g * c.a;
          sum.b += c.b * c.a;
          sum.a += c.a;
        }
      }
      auto* px = &image.rgba[static_cast<std::size_t>((y * size + x) * 4)];
      auto channel = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      // Dividing by the summed alpha keeps an edge pixel's colour at full strength and leaves the
      // fading to alpha alone. With 8 of 16 samples on teal, red stays 31 and alpha becomes 128.
      if (sum.a > 0) {
        px[0] = channel(sum.r / sum.a);
        px[1] = channel(sum.g / sum.a);
        px[2] = channel(sum.b / sum.a);
      }
      px[3] = channel(sum.a / (samples * samples));
    }
  }
  return image;
}

void on_tray_menu_event(TrayHost& host, std::string_view id) {
  for (auto action : kDeviceActions) {
    if (id != action) continue;
    std::string method(id);
    // The payload is the id as a JSON string. An unset callback counts as sent; a failed one is
    // only logged, since a menu click has no caller to tell.
    auto sent = host.emit ? host.emit(kActionEvent, nlohmann::ordered_json(method))
                          : std::expected<void, std::string>{};
    if (!sent)
      platform::log::warn(kLogTarget, "failed to forward tray action to the front-end",
                          {{"method", method}, {"error", sent.error()}});
    return;
  }
  if (id == "corvane:open-window") {
    if (host.surface_main) host.surface_main();
  } else if (id == "corvane:quit") {
    platform::log::info(kLogTarget, "tray Quit selected; exiting UI");
    if (host.exit) host.exit(0);
  } else if (id == "corvane:typing-speed-widget") {
    auto current = host.latest_widget ? host.latest_widget() : std::nullopt;
    // Without a known current value there is no opposite to switch to, so the click is dropped.
    if (!current) {
      platform::log::warn("corvane_ui_lib::preferences",
                          "typing-speed widget toggle ignored: the daemon's preferences are not "
                          "available");
      return;
    }
    if (host.toggle_widget) host.toggle_widget(*current);
  } else {
    platform::log::debug(kLogTarget, "tray menu event with unknown id; ignoring",
                         {{"id", std::string(id)}});
  }
}

void on_tray_icon_click(TrayHost& host, const shell::plugins::TrayIconEvent& event) {
  using shell::plugins::MouseButton;
  using shell::plugins::TrayIconEventKind;
  // Acts on the release only, so the press and release of one click surface the window once.
  if (event.kind == TrayIconEventKind::Click && event.button == MouseButton::Left && event.released &&
      host.surface_main)
    host.surface_main();
}

std::expected<shell::plugins::TrayIcon*, std::string> build_tray_icon(shell::App& app,
                                                                      TrayHost host) {
  auto menu = build_tray_menu(false);
  if (!menu) return std::unexpected(menu.error());
  auto* plugin = app.plugin<shell::plugins::TrayPlugin>();
  if (!plugin) return std::unexpected(std::string("the tray plug-in is not registered"));
  // Both handlers hold the host, which keeps it alive after this function returns.
  auto shared = std::make_shared<TrayHost>(std::move(host));
  shell::plugins::TrayIconOptions options;
  options.id = std::string(kTrayId);
  options.title = std::string(kTooltip);
  options.icon = draw_tray_icon();
  options.tooltip = std::string(kTooltip);
  options.menu = std::move(*menu);
  // Leaves the left click to on_icon_event instead of opening the menu.
  options.menu_on_left_click = false;
  options.on_menu_event = [shared](const std::string& id) { on_tray_menu_event(*shared, id); };
  options.on_icon_event = [shared](const shell::plugins::TrayIconEvent& e) {
    on_tray_icon_click(*shared, e);
  };
  auto icon = plugin->create(app, std::move(options));
  if (!icon) return std::unexpected(icon.error());
  platform::log::info(kLogTarget, "Quillmoor Corvane tray icon registered (id = " +
                                      std::string(kTrayId) + ")");
  return *icon;
}

namespace {

// The registered icon, for use on the main thread; none without the plug-in or the icon.
shell::plugins::TrayIcon* registered_icon(shell::App& app) {
  auto* plugin = app.plugin<shell::plugins::TrayPlugin>();
  return plugin ? plugin->by_id(kTrayId) : nullptr;
}

}  // namespace

shell::plugins::TrayIcon* app_tray_icon(shell::App& app) {
  if (!app.plugin<shell::plugins::TrayPlugin>()) return nullptr;
  return app.main_thread().call([&] { return registered_icon(app); });
}

std::expected<void, std::string> set_tray_device_items(shell::App& app, bool with_device_items) {
  // Built on the calling thread; only the lookup and the swap run on the main thread.
  auto menu = build_tray_menu(with_device_items);
  if (!menu) return std::unexpected(menu.error());
  return app.main_thread().call([&]() -> std::expected<void, std::string> {
    auto* icon = registered_icon(app);
    if (!icon) return {};
    return icon->set_menu(std::move(*menu));
  });
}

std::expected<void, std::string> set_menu_bar_reading(shell::App& app,
                                                      std::optional<std::string> text) {
  return app.main_thread().call([&]() -> std::expected<void, std::string> {
    auto* icon = registered_icon(app);
    if (!icon) return {};
    return icon->set_title(std::move(text));
  });
}

}  // namespace tray

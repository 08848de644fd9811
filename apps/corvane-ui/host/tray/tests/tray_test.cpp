/*
 * Checks the tray's menu entries, what each menu id and icon event triggers, and pixels of the
 * drawn icon. The event tests hand a TrayHost made of recording lambdas to the tray's handlers,
 * then compare what was recorded with what was expected. Those lambdas only append strings or
 * return preset values, so no real window is surfaced and no process exits.
 */
#include <gtest/gtest.h>

#include "platform/log.hpp"
#include "tray/tray.hpp"

namespace tray {
namespace {

using shell::plugins::MouseButton;
using shell::plugins::TrayIconEvent;
using shell::plugins::TrayIconEventKind;

// The lambdas and the log dispatcher hold `this`, so a Recorder must stay where it was built: a
// copy or move would keep writing into the old object. Calls and log lines go to separate lists,
// so their order relative to each other is not checked.
struct Recorder {
  std::vector<std::string> log;
  std::vector<std::string> calls;
  // When set, emit returns this text as its error and records nothing in `calls`.
  std::optional<std::string> emit_failure;
  std::optional<bool> widget;
  TrayHost host;

  Recorder() {
    platform::log::set_dispatcher([this](const platform::log::Event& e) {
      log.push_back(std::string(platform::log::level_name(e.level)) + " " + std::string(e.target) +
                    " " + platform::log::event_text(e));
    });
    host.surface_main = [this] { calls.push_back("surface"); };
    host.emit = [this](std::string_view event,
                       const nlohmann::ordered_json& payload) -> std::expected<void, std::string> {
      if (emit_failure) return std::unexpected(*emit_failure);
      calls.push_back("emit " + std::string(event) + " " + payload.dump());
      return {};
    };
    host.exit = [this](int code) { calls.push_back("exit " + std::to_string(code)); };
    host.latest_widget = [this] { return widget; };
    host.toggle_widget = [this](bool current) {
      calls.push_back(std::string("toggle from ") + (current ? "true" : "false"));
    };
  }
  // Drops the dispatcher that captured `this`, so a later log event cannot reach a destroyed
  // Recorder.
  ~Recorder() { platform::log::set_dispatcher({}); }
};

// Flattens the menu to one string per entry, a separator as "---" and any other as id, space,
// text, so one vector comparison covers ids, texts and order.
std::vector<std::string> rendered(bool with_device_items) {
  std::vector<std::string> out;
  auto menu = build_tray_menu(with_device_items);
  for (const auto& e : *menu)
    out.push_back(e.separator ? "---" : e.id + " " + e.text);
  return out;
}

TEST(TrayMenu, EntriesInOrder) {
  EXPECT_EQ(rendered(false), (std::vector<std::string>{
                                 "corvane:open-window Open Quillmoor Corvane", "---",
                                 "corvane:quit Quit"}));
  EXPECT_EQ(rendered(true),
            (std::vector<std::string>{"corvane:open-window Open Quillmoor Corvane",
                                      "corvane:typing-speed-widget Typing speed widget", "---",
                                      "timer.start Start timer", "timer.pause Pause timer",
                                      "timer.reset Reset timer",
                                      "wordometer.reset Reset wordometer",
                                      "focus.toggleProfile Toggle Focus Profile", "---",
                                      "corvane:quit Quit"}));
}

TEST(TrayMenu, EachIdDoesItsOwnThing) {
  struct Case {
    const char* id;
    std::optional<bool> widget;
    std::vector<std::string> calls;
    std::vector<std::string> log;
  };
  // Both lists are compared whole, so an empty one demands that nothing was recorded. The last two
  // ids are near misses: "Timer.start" differs in case and "focus.toggle" is a prefix of a real
  // id, so matching must be exact.
  const Case cases[] = {
      {"timer.start", {}, {"emit tray://action \"timer.start\""}, {}},
      {"timer.pause", {}, {"emit tray://action \"timer.pause\""}, {}},
      {"timer.reset", {}, {"emit tray://action \"timer.reset\""}, {}},
      {"wordometer.reset", {}, {"emit tray://action \"wordometer.reset\""}, {}},
      {"focus.toggleProfile", {}, {"emit tray://action \"focus.toggleProfile\""}, {}},
      {"corvane:open-window", {}, {"surface"}, {}},
      {"corvane:quit", {}, {"exit 0"},
       {"INFO corvane_ui_lib::tray::runtime tray Quit selected; exiting UI"}},
      {"corvane:typing-speed-widget", false, {"toggle from false"}, {}},
      {"corvane:typing-speed-widget", true, {"toggle from true"}, {}},
      {"corvane:typing-speed-widget", std::nullopt, {},
       {"WARN corvane_ui_lib::preferences typing-speed widget toggle ignored: the daemon's "
        "preferences are not available"}},
      {"Timer.start", {}, {},
       {"DEBUG corvane_ui_lib::tray::runtime tray menu event with unknown id; ignoring "
        "id=\"Timer.start\""}},
      {"focus.toggle", {}, {},
       {"DEBUG corvane_ui_lib::tray::runtime tray menu event with unknown id; ignoring "
        "id=\"focus.toggle\""}},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.widget = c.widget;
    on_tray_menu_event(r.host, c.id);
    EXPECT_EQ(r.calls, c.calls) << c.id;
    EXPECT_EQ(r.log, c.log) << c.id;
  }
}

TEST(TrayMenu, ForwardFailureIsLoggedAndTheClickLost) {
  Recorder r;
  r.emit_failure = "no window";
  on_tray_menu_event(r.host, "timer.start");
  // The failing emit records nothing, so an empty list shows that no other recorded action took
  // its place.
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.log, (std::vector<std::string>{
                       "WARN corvane_ui_lib::tray::runtime failed to forward tray action to the "
                       "front-end method=\"timer.start\" error=\"no window\""}));
}

TEST(TrayIconClicks, OnlyAReleasedLeftClickSurfaces) {
  // Each refused row differs from the accepted first one in exactly one field: the kind, the
  // button or the flag.
  const std::pair<TrayIconEvent, bool> cases[] = {
      {{TrayIconEventKind::Click, MouseButton::Left, true}, true},
      {{TrayIconEventKind::Click, MouseButton::Left, false}, false},
      {{TrayIconEventKind::DoubleClick, MouseButton::Left, true}, false},
      {{TrayIconEventKind::Click, MouseButton::Right, true}, false},
      {{TrayIconEventKind::Click, MouseButton::Middle, true}, false},
      {{TrayIconEventKind::Enter, MouseButton::Left, true}, false},
      {{TrayIconEventKind::Move, MouseButton::Left, true}, false},
      {{TrayIconEventKind::Leave, MouseButton::Left, true}, false},
  };
  for (const auto& [event, surfaces] : cases) {
    Recorder r;
    on_tray_icon_click(r.host, event);
    EXPECT_EQ(r.calls.size(), surfaces ? 1u : 0u)
        << static_cast<int>(event.kind) << " " << static_cast<int>(event.button);
  }
}

TEST(TrayPicture, OpaqueSquareWithTransparentCornersAndAWhiteQuill) {
  auto image = draw_tray_icon();
  // ASSERT rather than EXPECT: a wrong size must end the test here, because the pixel reads below
  // index the buffer without a bounds check.
  ASSERT_EQ(image.width, 44);
  ASSERT_EQ(image.height, 44);
  ASSERT_EQ(image.rgba.size(), 44u * 44u * 4u);
  // Rows of 44 pixels, four bytes each with red first and alpha last: at(24, 21) starts at byte
  // (21 * 44 + 24) * 4 = 3792 of 7744.
  auto at = [&](int x, int y) { return &image.rgba[static_cast<std::size_t>((y * 44 + x) * 4)]; };
  EXPECT_EQ(at(0, 0)[3], 0);                 // rounded corner
  EXPECT_EQ(at(40, 40)[3], 0);
  EXPECT_EQ(at(6, 6)[3], 255);               // inside the square
  EXPECT_EQ(at(6, 6)[0], 0x1f);
  const std::uint8_t* quill = at(24, 21);     // on the vane, half way up
  EXPECT_EQ(quill[0], 255);
  EXPECT_EQ(quill[3], 255);
}

}  // namespace
}  // namespace tray

/*
 * Checks how the widget's page path is chosen from an optional build number and a shadow flag, and
 * fixes the options its window is created with.
 */
#include <gtest/gtest.h>

#include "host_app/windows.hpp"

namespace host_app {
namespace {

TEST(WidgetWindow, PageFollowsTheBuildNumberAndTheShadow) {
  struct Case {
    std::optional<std::uint32_t> build;
    bool shadow;
    const char* path;
  };
  // 21999 and 22000 are the two sides of the limit: below it the outline is asked for even with a
  // shadow, from it on only without one. A missing build number behaves like a new one.
  const Case cases[] = {
      {19045, true, "/widget/typing-speed?outline"}, {21999, true, "/widget/typing-speed?outline"},
      {22000, true, "/widget/typing-speed"},         {26100, true, "/widget/typing-speed"},
      {std::nullopt, true, "/widget/typing-speed"},  {std::nullopt, false, "/widget/typing-speed?outline"},
      {22000, false, "/widget/typing-speed?outline"},
  };
  // A missing build number is printed as 0 in a failure.
  for (const auto& c : cases)
    EXPECT_EQ(widget_page_path(c.build, c.shadow), c.path) << c.build.value_or(0) << " " << c.shadow;
}

TEST(WidgetWindow, OptionsOfTheWindow) {
  const auto w = widget_window_config(std::nullopt);
  EXPECT_EQ(w.label, "typing-speed-widget");
  EXPECT_EQ(w.title, "Typing speed");
  // Without a system shadow here, the page draws its outline.
  EXPECT_EQ(w.path, "/widget/typing-speed?outline");
  // Compared as one tuple, so a failure shows all four sizes together.
  EXPECT_EQ(std::tuple(w.width, w.height, w.min_width, w.min_height), std::tuple(268, 244, 268, 244));
  EXPECT_EQ(std::tuple(w.resizable, w.minimizable, w.maximizable, w.decorations),
            std::tuple(false, false, false, false));
  EXPECT_EQ(std::tuple(w.transparent, w.always_on_top, w.visible_on_all_workspaces, w.skip_taskbar, w.visible),
            std::tuple(true, true, true, true, true));
}

}  // namespace
}  // namespace host_app

/*
 * Runs a table of rectangles through fit_rect_to_area and compares each whole result with the
 * expected one, covering rectangles that fit, stick out, exceed the area, are empty or sit at the
 * edge of the integer range.
 */
#include <gtest/gtest.h>

#include "host_app/windows.hpp"

namespace host_app {
namespace {

TEST(FitRectToArea, ClampsTheSizeFirstThenThePosition) {
  const shell::Rect area{0, 0, 1920, 1040};
  const shell::Rect second{1920, -200, 1280, 1000};  // a monitor right of and above the first
  struct Case {
    shell::Rect rect, area, fitted;
  };
  // For the second row the largest x that fits is 1920 - 800 = 1120 and the largest y is 1040 -
  // 600 = 440. In the last row, adding the height to y would pass the 32-bit maximum, yet y must
  // still come out as 1040 - 10 = 1030.
  for (const auto& c : std::initializer_list<Case>{
           {{100, 100, 800, 600}, area, {100, 100, 800, 600}},            // already fits
           {{1500, 800, 800, 600}, area, {1120, 440, 800, 600}},          // half off: moved
           {{-300, -50, 800, 600}, area, {0, 0, 800, 600}},
           {{200, 100, 2500, 600}, area, {0, 100, 1920, 600}},            // too wide
           {{200, 100, 800, 3000}, area, {200, 0, 800, 1040}},            // too tall
           {{5000, 5000, 4000, 4000}, area, {0, 0, 1920, 1040}},
           {{100, 100, 800, 600}, second, {1920, 100, 800, 600}},         // on the other display
           {{3000, -500, 1280, 1000}, second, {1920, -200, 1280, 1000}},
           {{0, 0, 0, 0}, area, {0, 0, 0, 0}},
           {{-2147483647, 2147483647, 10, 10}, area, {0, 1030, 10, 10}},
       }) {
    EXPECT_EQ(fit_rect_to_area(c.rect, c.area), c.fitted)
        << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
  }
}

}  // namespace
}  // namespace host_app

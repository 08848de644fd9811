#include "shell/plugins/window_state.hpp"

#include <gtest/gtest.h>

namespace shell::plugins {
namespace {

TEST(WindowStateFile, WritesEveryKeptAspectAndNeverVisibility) {
  WindowStates states{{"main", {10, -20, 1024, 768, true, false, false}},
                      {"typing-speed-widget", {0, 0, 320, 120, false, true, true}}};
  auto text = serialize_window_states(states);
  EXPECT_EQ(text, R"({
  "main": {
    "width": 1024,
    "height": 768,
    "x": 10,
    "y": -20,
    "maximized": true,
    "decorated": false,
    "fullscreen": false
  },
  "typing-speed-widget": {
    "width": 320,
    "height": 120,
    "x": 0,
    "y": 0,
    "maximized": false,
    "decorated": true,
    "fullscreen": true
  }
}
)");
  EXPECT_EQ(parse_window_states(text), states);
}

TEST(WindowStateFile, ReadsWhatItCanAndDropsTheRest) {
  struct Case {
    std::string_view text;
    WindowStates expected;
  };
  const WindowPlacement plain{5, 6, 700, 500, false, true, false};
  for (const auto& c : std::initializer_list<Case>{
           {"", {}},
           {"not json", {}},
           {"[1,2]", {}},
           {R"({"main":{"width":700,"height":500,"x":5,"y":6}})", {{"main", plain}}},
           // Unknown members (an older file's "visible" among them) are ignored.
           {R"({"main":{"width":700,"height":500,"x":5,"y":6,"visible":false,"prev_x":1}})",
            {{"main", plain}}},
           {R"({"main":{"width":700,"height":500,"x":5,"y":6},"w":{"width":"big","height":1,"x":0,"y":0}})",
            {{"main", plain}}},
           {R"({"main":{"width":0,"height":500,"x":5,"y":6}})", {}},
           {R"({"main":{"width":700.5,"height":500,"x":5,"y":6}})", {}},
           {R"({"main":{"width":700,"height":500,"x":5}})", {}},
           {R"({"main":{"width":700,"height":500,"x":5,"y":6,"maximized":"yes"}})", {}},
           {R"({"main":5})", {}},
           // Coordinates and sizes stay within a million either way.
           {R"({"main":{"width":1000000,"height":500,"x":-1000000,"y":1000000}})",
            {{"main", WindowPlacement{-1'000'000, 1'000'000, 1'000'000, 500, false, true, false}}}},
           {R"({"main":{"width":1000001,"height":500,"x":5,"y":6}})", {}},
           {R"({"main":{"width":700,"height":500,"x":-1000001,"y":6}})", {}},
           {R"({"main":{"width":700,"height":500,"x":5,"y":1000001}})", {}},
       })
    EXPECT_EQ(parse_window_states(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace shell::plugins

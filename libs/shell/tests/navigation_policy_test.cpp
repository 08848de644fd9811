#include "navigation_policy.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(NavigationPolicy, OnlyTheProgramsOwnPagesStayInItsWindows) {
  const struct {
    const char* url;
    bool new_window;
    Navigation expected;
  } cases[] = {
      {"corvane://localhost/index.html", false, Navigation::Allow},
      {"corvane://localhost/#/settings", false, Navigation::Allow},
      {"blob:corvane://localhost/4f1c", false, Navigation::Allow},
      {"about:blank", false, Navigation::Allow},
      {"about:srcdoc", false, Navigation::Allow},
      {"corvane://localhost.evil.example/", false, Navigation::Refuse},
      {"corvane://evil/", false, Navigation::Refuse},
      {"http://127.0.0.1:8080/", false, Navigation::HandOver},
      {"https://example.com/a?b#c", false, Navigation::HandOver},
      {"HTTPS://example.com/", false, Navigation::HandOver},
      {"mailto:support@example.com", false, Navigation::HandOver},
      {"file:///etc/passwd", false, Navigation::Refuse},
      {"data:text/html,<p>x</p>", false, Navigation::Refuse},
      {"javascript:alert(1)", false, Navigation::Refuse},
      {"blob:https://example.com/4f1c", false, Navigation::Refuse},
      {"ftp://example.com/", false, Navigation::Refuse},
      {"", false, Navigation::Refuse},
      // A page never opens windows of its own, not even of the program's pages.
      {"corvane://localhost/index.html", true, Navigation::Refuse},
      {"https://example.com/", true, Navigation::HandOver},
      {"about:blank", true, Navigation::Refuse},
  };
  // EXPECT_EQ goes on after a failure, so the streamed URL and flag are what name the failing row.
  for (const auto& c : cases)
    EXPECT_EQ(navigation_for(c.url, "corvane://localhost", c.new_window), c.expected) << c.url << " " << c.new_window;
}

}  // namespace
}  // namespace shell

/*
 * Drives link forwarding with a fake window that counts how often it is brought forward and
 * records what is emitted, while a captured log shows what is written. A table pairs report texts
 * with the expected outcome, and two further tests cover a failing emit and a launch argument that
 * is not UTF-8. The window count and the emitted list are checked separately, because a
 * well-formed report brings the window forward even when none of its links is passed on.
 */
#include "deep_links/forward.hpp"

#include <gtest/gtest.h>

#include "captured_log.hpp"

namespace deep_links {
namespace {

// The callbacks from surface() hold a pointer to this object, so it must outlive the Surface and
// stay where it is.
struct FakeSurface {
  int surfaced = 0;
  std::vector<std::pair<std::string, std::string>> emitted;  // event, payload
  std::optional<std::string> emit_failure;

  Surface surface() {
    return Surface{[this] { ++surfaced; },
                   [this](std::string_view event, const nlohmann::ordered_json& payload)
                       -> std::expected<void, std::string> {
                     // Returns before recording, so a failed emit leaves the emitted list empty.
                     if (emit_failure) return std::unexpected(*emit_failure);
                     emitted.emplace_back(std::string(event), payload.dump());
                     return {};
                   }};
  }
};

TEST(ForwardDeepLinks, ReportsAndWhatTheyDo) {
  struct Case {
    // A std::string rather than a C string, so the case with a NUL after the array keeps that byte
    // and tests that it counts as trailing content.
    std::string payload;
    int surfaced;
    // None covers both a dropped report and a good one without own links; the surfaced count, 0 or
    // 1, tells them apart.
    std::optional<std::string> emitted;  // the event's payload
  };
  const Case cases[] = {
      // Links of other schemes: the window comes forward, nothing is emitted.
      {R"(["https://example.com/a","mailto:someone@example.com"])", 1, std::nullopt},
      {R"([])", 1, std::nullopt},
      // One malformed URL spoils the whole report.
      {R"(["quillmoor-corvane://typing-test","not a url"])", 0, std::nullopt},
      {R"(["quillmoor-corvane://typing-test", 7])", 0, std::nullopt},
      {R"({"url":"quillmoor-corvane://typing-test"})", 0, std::nullopt},
      {R"("quillmoor-corvane://typing-test")", 0, std::nullopt},
      {R"(["quillmoor-corvane://typing-test"] x)", 0, std::nullopt},
      {std::string(R"(["quillmoor-corvane://typing-test"])") + std::string(1, '\0'), 0, std::nullopt},
      {"", 0, std::nullopt},
      {R"(["quillmoor-corvane://typing-test")", 0, std::nullopt},
      // Scheme and host lower-cased, order kept, other schemes dropped.
      {R"(["QUILLMOOR-CORVANE://Typing-Test/?x=1","https://example.com/","quillmoor-corvane://auth/callback?state=s1&code=c1"])",
       1, R"(["quillmoor-corvane://typing-test/?x=1","quillmoor-corvane://auth/callback?state=s1&code=c1"])"},
      // The query stays as sent, so each parameter decodes to what was sent (a %26 decoded
      // to "&" would split a value in two); the path is normalised.
      {R"(["quillmoor-corvane://Auth/./x/../callback?state=a%2Bb%26c%3d&code=%7e%41#F%2B"])", 1,
       R"(["quillmoor-corvane://auth/callback?state=a%2Bb%26c%3d&code=%7e%41#F%2B"])"},
      // A near miss of the scheme is another scheme.
      {R"(["quillmoor-corvanes://typing-test","quillmoor://typing-test"])", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    // A new fake and a new log for each case, so counts and events do not carry over.
    FakeSurface fake;
    platform::testing::CapturedLog log;
    forward_deep_links(fake.surface(), c.payload);
    EXPECT_EQ(fake.surfaced, c.surfaced) << c.payload;
    if (c.emitted) {
      ASSERT_EQ(fake.emitted.size(), 1u) << c.payload;
      EXPECT_EQ(fake.emitted[0].first, "deep-link://open");
      // Compared as text, so the order of the links and the exact escapes count, not just equal
      // JSON values.
      EXPECT_EQ(fake.emitted[0].second, *c.emitted);
    } else {
      EXPECT_TRUE(fake.emitted.empty()) << c.payload;
    }
    // Holds for the malformed reports too: they are dropped without a log line.
    EXPECT_TRUE(log.events.empty()) << c.payload;
  }
}

TEST(ForwardDeepLinks, AFailedEmitIsLoggedOnceAndDropped) {
  FakeSurface fake;
  fake.emit_failure = "the window is gone";
  platform::testing::CapturedLog log;
  // The link carries a sign-in state. The exact message and the single error field checked below
  // prove that the link does not reach the log.
  forward_deep_links(fake.surface(), R"(["quillmoor-corvane://auth/callback?state=secret-state"])");
  EXPECT_EQ(fake.surfaced, 1);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].level, platform::log::Level::Warn);
  EXPECT_EQ(log.events[0].target, "corvane_ui_lib");
  EXPECT_EQ(log.events[0].message, "failed to forward deep-link to frontend");
  ASSERT_EQ(log.events[0].fields.size(), 1u);
  EXPECT_EQ(log.events[0].fields[0], (std::pair<std::string, std::string>{"error", "the window is gone"}));
}

TEST(ForwardDeepLinks, ALaunchArgumentThatIsNotUtf8MakesAReportThatIsDropped) {
  // The byte 0xff is not valid UTF-8, so the dump puts U+FFFD in its place. That character is not
  // allowed unescaped in a URL, so parsing fails and the good first link is dropped with it.
  auto text = report_text({"quillmoor-corvane://typing-test", "quillmoor-corvane://\xff"});
  FakeSurface fake;
  forward_deep_links(fake.surface(), text);
  EXPECT_EQ(fake.surfaced, 0);
  // Quotes inside a link are escaped, so they cannot end the JSON string early. The link is not
  // checked as a URL at this step.
  EXPECT_EQ(report_text({"quillmoor-corvane://a?b=\"c\""}), R"(["quillmoor-corvane://a?b=\"c\""])");
}

}  // namespace
}  // namespace deep_links

/*
 * Checks the two steps that a UI error report goes through, and the limit on how many are taken.
 * read_ui_error_report decodes a JSON value strictly and refuses what it doesn't know.
 * sanitize_ui_error_report then turns the report into an event and doesn't refuse: it drops,
 * shortens or replaces what doesn't fit. UiErrorReportLimit is tested by itself, under threads.
 */
#include "platform/ui_error_report.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform::crash {
namespace {

// Folds syntax errors and decoding errors into one string, so tests can compare either without
// caring which step failed.
std::expected<UiErrorReport, std::string> read(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error().text());
  auto report = read_ui_error_report(*value);
  if (!report) return std::unexpected(report.error().text());
  return *report;
}

std::string error_of(std::string_view text) {
  auto report = read(text);
  return report ? "read" : report.error();
}

TEST(ReadUiErrorReport, ObjectAndArrayForms) {
  // The second frame is empty on purpose: a null `function` in the object form and `{}` in the
  // array form must both decode to a frame with nothing set.
  const UiErrorReport expected{"TypeError", "x is undefined", UiErrorMechanism::UnhandledRejection,
                               {UiFrame{"render", "main.js", 3, 9}, UiFrame{}}};
  EXPECT_EQ(read(R"({"kind":"TypeError","message":"x is undefined","mechanism":"unhandledrejection",
    "frames":[{"function":"render","file":"main.js","line":3,"column":9},{"function":null}]})"),
            expected);
  // In the array form the four fields are told apart by position alone, but the frames inside are
  // still objects.
  EXPECT_EQ(read(R"(["TypeError","x is undefined","unhandledrejection",
    [{"function":"render","file":"main.js","line":3,"column":9},{}]])"),
            expected);
}

TEST(ReadUiErrorReport, RefusesWithTheDecoderTexts) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"kind":"E","message":"m","mechanism":"react","frames":[],"trace":1})",
       "unknown field `trace`, expected one of `kind`, `message`, `mechanism`, `frames` at line 1 column 59"},
      {R"({"kind":"E","kind":"F","message":"m","mechanism":"react","frames":[]})",
       "duplicate field `kind` at line 1 column 13"},
      {R"({"kind":"E","message":"m","mechanism":"react"})", "missing field `frames` at line 1 column 46"},
      {R"({"kind":"E","message":"m","mechanism":"crash","frames":[]})",
       "unknown variant `crash`, expected one of `onerror`, `unhandledrejection`, `react` at line 1 column 39"},
      {R"(["E","m","react"])", "invalid length 3, expected struct UiErrorReport with 4 elements at line 1 column 17"},
      {R"(["E","m","react",[],1])", "invalid length 5, expected fewer elements in array at line 1 column 22"},
      {R"({"kind":"E","message":"m","mechanism":"react","frames":[{"line":-1}]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 65"},
      {R"({"kind":"E","message":"m","mechanism":"react","frames":[{"line":1.5}]})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 65"},
      {R"({"kind":"E","message":"m","mechanism":"react","frames":[{"line":1,"line":2}]})",
       "duplicate field `line` at line 1 column 67"},
      {R"({"kind":"E","message":"m","mechanism":"react","frames":[{"url":"a"}]})",
       "unknown field `url`, expected one of `function`, `file`, `line`, `column` at line 1 column 58"},
      {R"("boom")", "invalid type: string \"boom\", expected struct UiErrorReport at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

// Starts from a valid report without frames and lets the callback change just what a test is
// about.
UiErrorReport report_with(auto change) {
  UiErrorReport report{"TypeError", "boom", UiErrorMechanism::OnError, {}};
  change(report);
  return report;
}

TEST(SanitizeUiErrorReport, KeepsSixtyFourFramesOutermostFirst) {
  // Frames f1 to f100 go in. The first 64 are kept and their order is turned round, so f64 comes
  // first and f1 last.
  const auto event = sanitize_ui_error_report(report_with([](auto& r) {
    for (std::uint64_t i = 1; i <= 100; ++i) r.frames.push_back(UiFrame{"f" + std::to_string(i), "a.js", i, 1});
  }));
  const auto& frames = event.exceptions.front().stacktrace->frames;
  ASSERT_EQ(frames.size(), 64u);
  EXPECT_EQ(frames.front().function, "f64");
  EXPECT_EQ(frames.back().function, "f1");
  EXPECT_EQ(frames.back().lineno, 1u);
}

TEST(SanitizeUiErrorReport, FunctionAndFileNamesOnlyWhenTheyLookLikeCode) {
  const struct {
    std::optional<std::string> function;
    std::optional<std::string> file;
    std::optional<std::string> kept_function;
    std::optional<std::string> kept_file;
  } cases[] = {
      {"Object.render", "https://tauri.localhost/assets/index-3fA9_c.js?v=2#top", "Object.render", "index-3fA9_c.js"},
      {"  spaced  ", "C:\\app\\main.tsx", "spaced", "main.tsx"},
      {"new <anonymous> [as x] $y", "a.mjs", "new <anonymous> [as x] $y", "a.mjs"},
      {"f(x)", "style.css", std::nullopt, std::nullopt},
      {std::string(200, 'a'), "a.js", std::nullopt, "a.js"},
      {std::string(128, 'a'), "ab", std::string(128, 'a'), std::nullopt},
      {"", "my file.js", std::nullopt, std::nullopt},
      {"f\xc3\xa9", "x.ts", std::nullopt, "x.ts"},
      {std::nullopt, "x.cjs", std::nullopt, "x.cjs"},
      {"g", std::nullopt, "g", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto event = sanitize_ui_error_report(report_with([&](auto& r) {
      r.frames = {UiFrame{c.function, c.file, std::nullopt, 4}};
    }));
    const auto& frame = event.exceptions.front().stacktrace->frames.front();
    // Starts out with nothing set, so the comparison also shows that the absent line number stays
    // absent. The frame itself remains even if both names are dropped.
    Frame expected;
    expected.function = c.kept_function;
    expected.filename = c.kept_file;
    expected.colno = 4;
    EXPECT_EQ(frame, expected) << c.function.value_or("-") << " " << c.file.value_or("-");
  }
}

TEST(SanitizeUiErrorReport, ExceptionTypeMessageAndMechanism) {
  const struct {
    std::string kind;
    std::string type;
  } kinds[] = {
      {"TypeError", "TypeError"},   {"$my_Error2", "$my_Error2"}, {"Type:Error", "Error"},
      {"Type Error", "Error"},      {"9Error", "Error"},          {std::string(65, 'E'), "Error"},
      {std::string(64, 'E'), std::string(64, 'E')}, {"", "Error"},
  };
  for (const auto& k : kinds)
    EXPECT_EQ(sanitize_ui_error_report(report_with([&](auto& r) { r.kind = k.kind; })).exceptions.front().type,
              k.type)
        << k.kind;

  std::string long_message;
  // Two bytes per character make 4000 bytes. The cut at 2048 bytes leaves 1024 whole characters.
  for (int i = 0; i < 2000; ++i) long_message += "\xc3\xa9";
  const auto event = sanitize_ui_error_report(report_with([&](auto& r) {
    r.message = long_message;
    r.mechanism = UiErrorMechanism::React;
  }));
  EXPECT_EQ(event.platform, "javascript");
  EXPECT_EQ(event.level, "error");
  ASSERT_EQ(event.exceptions.size(), 1u);
  EXPECT_EQ(event.exceptions.front().value, long_message.substr(0, 2048));
  EXPECT_EQ(event.exceptions.front().mechanism, (Mechanism{"ui.react", true, std::nullopt, {}}));
  // A report without frames gives no stack trace at all, not an empty one.
  EXPECT_EQ(event.exceptions.front().stacktrace, std::nullopt);
  EXPECT_EQ(sanitize_ui_error_report(report_with([](auto&) {})).exceptions.front().mechanism,
            (Mechanism{"ui.onerror", false, std::nullopt, {}}));
  EXPECT_EQ(sanitize_ui_error_report(report_with([](auto& r) {
              r.mechanism = UiErrorMechanism::UnhandledRejection;
            })).exceptions.front().mechanism->type,
            "ui.unhandledrejection");
}

TEST(UiErrorReportLimit, EightRacingThreadsTakeExactlyFifty) {
  UiErrorReportLimit limit;
  // Declared outside the inner block, like the limit, so that both outlive the threads using them.
  std::atomic<int> taken{0};
  {
    // The jthreads join when the vector is destroyed at the end of the block, so the count is
    // final when it is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        // Together the threads make 320 attempts for 50 places. One thread makes just 40, so the
        // limit can't be used up without at least two of them sharing it.
        for (int i = 0; i < 40; ++i)
          if (limit.take()) ++taken;
      });
  }
  EXPECT_EQ(taken.load(), 50);
  EXPECT_FALSE(limit.take());
}

}  // namespace
}  // namespace platform::crash

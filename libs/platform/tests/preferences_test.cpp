/*
 * Feeds JSON to the readers of preference documents, device documents, subscription replies and
 * the preferences file, and compares both the values read and the exact wording of refusals.
 * Structs inside a document may come as objects or as arrays in field order, and a bad value in a
 * known field refuses the document as a whole. Preference documents are read either from raw text,
 * where the tests expect a line and column in the error, or from an already decoded JSON value,
 * where they compare the message alone. The crash consent test goes through a real folder instead
 * and expects a plain default answer for input that can't be read.
 */
#include "platform/preferences.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_dir.hpp"

namespace platform::preferences {
namespace {

using testing::ScratchDir;

// Starts from a default Preferences and applies one change, so a table row states just what its
// JSON alters. Members the row leaves alone are still compared, against their defaults, which is
// how a field filled in wrongly would show up.
Preferences with(auto change) {
  Preferences p;
  change(p);
  return p;
}

// The values stand in field order, the same order as the keys in kResultObject and the numbers in
// the positional history row below. Change all three together, or the object and array forms no
// longer describe one result.
const TypingTestResult kResult{1700000000000, 60, 71, 90, 98, 70, 2, 5};
const std::string kResultObject =
    R"({"finished_at_ms":1700000000000,"duration_s":60,"average_wpm":71,"peak_wpm":90,"accuracy_pct":98,"words":70,"misses":2,"corrections":5})";

// One row of the table: a document and either what it reads as or why it is refused.
struct DocumentCase {
  const char* text;
  // Rows that expect a refusal put 0 and {} in version and value, and the loop doesn't compare
  // either for them.
  std::uint32_t version = 0;
  Preferences value;
  std::string error;  // the refusal's text, empty when it reads
};

// Accepted rows come first, then the refusals. Missing members take defaults at the top of the
// value, so {} and [] both read, but a typing_test that is present needs its duration_s: {"chime":
// false} and [] are both refused there. Unknown keys are skipped whatever they hold, as "extra"
// shows. A null telemetry keeps the default, while {} gives a TelemetryConsent with its own
// defaults.
TEST(PreferencesDocument, ReadsDefaultsBothFormsAndRefusesWhole) {
  // The column points at the start of a value that has the wrong type, range or name, and at the
  // closing bracket when something is missing or an array has the wrong length. For {"version": 1,
  // "value": {"theme": "Dark"}} column 35 is the quote that opens "Dark"; for [1] column 3 is the
  // bracket. A repeated key is reported where its second copy begins, column 29 in that row. The
  // version limits are tested from both sides: 4294967295 is the largest u32 and reads, -1 does
  // not.
  const DocumentCase cases[] = {
      {R"({"version": 3, "value": {}})", 3, {}, ""},
      {R"([3, [[30]]])", 3, with([](Preferences& p) { p.typing_test.duration_s = 30; }), ""},
      {R"([3, []])", 3, {}, ""},
      {R"({"value": {}, "version": 4294967295, "extra": [1, {"x": -1}]})", 4294967295u, {}, ""},
      {R"({"version": 1, "value": {"theme": {"dark": null}}})", 1, with([](Preferences& p) { p.theme = Theme::Dark; }), ""},
      {R"({"version": 1, "value": {"theme": "light"}})", 1, with([](Preferences& p) { p.theme = Theme::Light; }), ""},
      {R"({"version": 1, "value": {"telemetry": null}})", 1, {}, ""},
      {R"({"version": 1, "value": {"telemetry": {}}})", 1, with([](Preferences& p) { p.telemetry = TelemetryConsent{}; }), ""},
      {R"({"version": 1, "value": {"telemetry": [true]}})", 1,
       with([](Preferences& p) { p.telemetry = TelemetryConsent{true, false}; }), ""},
      {R"({"version": 1, "value": {"typing_speed": {"widget": true, "menu_bar": false}, "typing_test": {"duration_s": 180, "chime": false, "history": []}}})",
       1, with([](Preferences& p) {
         // Widget first, then menu bar, both spelled out in the JSON.
         p.typing_speed = {true, false};
         // Duration, history, chime: the same order that the array form of typing_test uses.
         p.typing_test = {180, {}, false};
       }), ""},
      {R"({"version": 1, "value": [[60, [[1700000000000, 60, 71, 90, 98, 70, 2, 5]]], [true], "system", null]})", 1,
       with([](Preferences& p) {
         // This row writes every struct as an array, so the eight bare numbers must land in the
         // fields of kResult by position alone.
         p.typing_test.history = {kResult};
         // [true] is one element short of the full struct; the menu bar setting it leaves out
         // keeps its default.
         p.typing_speed.widget = true;
       }), ""},
      {R"({"version": 3, "value": {"typing_test": {"chime": false}}})", 0, {}, "missing field `duration_s` at line 1 column 56"},
      {R"({"version": 1, "value": {"theme": "Dark"}})", 0, {},
       "unknown variant `Dark`, expected one of `system`, `light`, `dark` at line 1 column 35"},
      {R"({"version": 1, "value": {"theme": {"sepia": null}}})", 0, {},
       "unknown variant `sepia`, expected one of `system`, `light`, `dark` at line 1 column 36"},
      {R"({"version": 1, "value": {"theme": {"dark": 1}}})", 0, {},
       "invalid type: integer `1`, expected unit variant at line 1 column 44"},
      {R"({"version": 1, "value": {"theme": 2}})", 0, {}, "invalid type: integer `2`, expected string or map at line 1 column 35"},
      {R"({"version": 1, "value": {"typing_test": {"duration_s": 60, "history": [{"finished_at_ms": 1, "duration_s": 60, "average_wpm": 1, "peak_wpm": 1, "accuracy_pct": 1, "words": -3, "misses": 0, "corrections": 0}]}}})",
       0, {}, "invalid value: integer `-3`, expected u32 at line 1 column 173"},
      {R"({"version": 1, "value": {"typing_test": {"duration_s": 60.5}}})", 0, {},
       "invalid type: floating point `60.5`, expected u32 at line 1 column 56"},
      {R"({"version": 1, "value": {"typing_test": {"duration_s": 4294967296}}})", 0, {},
       "invalid value: integer `4294967296`, expected u32 at line 1 column 56"},
      {R"({"version": -1, "value": {}})", 0, {}, "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {R"({"version": 1})", 0, {}, "missing field `value` at line 1 column 14"},
      {R"({"version": 1, "value": {}, "version": 2})", 0, {}, "duplicate field `version` at line 1 column 29"},
      {R"({"version": 1, "value": {"typing_speed": {"widget": "yes"}}})", 0, {},
       "invalid type: string \"yes\", expected a boolean at line 1 column 53"},
      {R"({"version": 1, "value": {"telemetry": true}})", 0, {},
       "invalid type: boolean `true`, expected struct TelemetryConsent at line 1 column 39"},
      {R"({"version": 1, "value": {"typing_test": {"duration_s": 60, "history": {}}}})", 0, {},
       "invalid type: map, expected a sequence at line 1 column 71"},
      {R"({"version": 1, "value": {"typing_test": {"duration_s": 60, "history": [[1, 2, 3]]}}})", 0, {},
       "invalid length 3, expected struct TypingTestResult with 8 elements at line 1 column 80"},
      {R"([1])", 0, {}, "invalid length 1, expected struct Versioned with 2 elements at line 1 column 3"},
      {R"([1, {}, 2])", 0, {}, "invalid length 3, expected fewer elements in array at line 1 column 10"},
      {R"({"version": 1, "value": {"typing_test": []}})", 0, {},
       "invalid length 0, expected struct TypingTestSettings with 3 elements at line 1 column 42"},
      {R"("doc")", 0, {}, "invalid type: string \"doc\", expected struct Versioned at line 1 column 1"},
  };
  for (const auto& c : cases) {
    // Names the row's JSON in a failure message, since the assertions below are shared by the
    // whole table.
    SCOPED_TRACE(c.text);
    // The explicit string_view picks the reader that parses text. A JSON value can itself be built
    // from a character pointer, as a JSON string, which would be a different input from the
    // document the row spells out.
    auto read = parse_preferences_document(std::string_view(c.text));
    // An empty error text is what marks a row as readable, so a new refusal row must give its
    // message or it is checked as a success.
    if (c.error.empty()) {
      // ASSERT leaves the test function, so a failure here also ends the loop and later rows are
      // not run. It has to stop, because the next lines look into the value.
      ASSERT_TRUE(read.has_value()) << read.error().text();
      EXPECT_EQ(read->version, c.version);
      EXPECT_EQ(read->value, c.value);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().text(), c.error);
    }
  }
}

// Reads from a decoded value instead of text. No text position exists at that point, so the
// refusal is compared through message, which holds the same sentence as the text form without "at
// line ... column ...".
TEST(PreferencesDocument, AValueTheServiceClientDecodedReadsTheSame) {
  auto value = nlohmann::json::parse(R"({"version": 7, "value": {"typing_test": {"duration_s": 30, "history": [)" +
                                     kResultObject + R"(]}, "theme": "dark"}})");
  auto read = parse_preferences_document(value);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->version, 7u);
  EXPECT_EQ(read->value, with([](Preferences& p) {
              // The document gives no chime, so true here is the default being filled in, not a
              // value that was read.
              p.typing_test = {30, {kResult}, true};
              p.theme = Theme::Dark;
            }));
  auto refused = parse_preferences_document(nlohmann::json::parse(R"({"version": 7, "value": {"theme": "Light"}})"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "unknown variant `Light`, expected one of `system`, `light`, `dark`");
  // What the service writes reads back to the same document.
  auto again = parse_preferences_document(nlohmann::json{{"version", 1}, {"value", to_json(read->value)}});
  // The round trip goes through to_json and back, so a member written under a different name or
  // shape than the reader accepts would fail here.
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->value, read->value);
}

// Unlike a preferences value, this struct has no default to fall back on: {} and [] are refused
// for the missing member, and null is refused as well. Extra keys are still skipped.
TEST(KnownDevicesDocument, NeedsItsOneMember) {
  struct Case {
    const char* text;
    // Empty marks a row that must be refused; otherwise it holds the flag the row must read as.
    std::optional<bool> tallowmere;
    std::string error;
  };
  const Case cases[] = {
      {R"({"version": 2, "value": {"tallowmere": true, "other": true}})", true, ""},
      {R"([2, [false]])", false, ""},
      {R"({"version": 2, "value": {}})", std::nullopt, "missing field `tallowmere`"},
      {R"({"version": 2, "value": []})", std::nullopt, "invalid length 0, expected struct KnownDevices with 1 element"},
      {R"({"version": 2, "value": {"tallowmere": 1}})", std::nullopt, "invalid type: integer `1`, expected a boolean"},
      {R"({"version": 2, "value": null})", std::nullopt, "invalid type: null, expected struct KnownDevices"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = parse_known_devices(nlohmann::json::parse(c.text));
    // This asks whether an expected value exists, not whether it is true. The row [2, [false]]
    // therefore takes this branch and is compared with false through the dereference below.
    if (c.tallowmere) {
      ASSERT_TRUE(read.has_value()) << read.error().message;
      EXPECT_EQ(read->value.tallowmere, *c.tallowmere);
      // All rows carry version 2, so the table has no column for it.
      EXPECT_EQ(read->version, 2u);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message, c.error);
    }
  }
}

// The object form skips the additional "topic" key and the array form takes its single element as
// the id. Null and an empty array are refused with different messages, one for the type and one
// for the length.
TEST(DocSubscribeResponse, ReadsTheIdAlone) {
  EXPECT_EQ(parse_doc_subscribe_response(nlohmann::json::parse(R"({"subscription_id": "sub-4", "topic": "x"})")),
            DocSubscribeResponse{"sub-4"});
  EXPECT_EQ(parse_doc_subscribe_response(nlohmann::json::parse(R"(["sub-5"])")), DocSubscribeResponse{"sub-5"});
  // nullptr converts to a JSON null, so this is a null reply and not a missing argument.
  EXPECT_EQ(parse_doc_subscribe_response(nullptr).error().message,
            "invalid type: null, expected struct DocSubscribeResponse");
  EXPECT_EQ(parse_doc_subscribe_response(nlohmann::json::parse("[]")).error().message,
            "invalid length 0, expected struct DocSubscribeResponse with 1 element");
}

// One fault costs the whole answer, even if the telemetry part is well formed: an unknown theme or
// a bad history entry gives false for both flags. The caller gets no error to inspect, only a
// CrashConsent.
TEST(CrashConsent, ReadsTheFileAnewAndAnswersFalseOnAnyFailure) {
  struct Case {
    const char* label;
    // Empty means that no file is created, which is a different case from the row with an empty
    // string, where a file of zero bytes exists.
    std::optional<std::string> file;
    CrashConsent expected;
  };
  // White space around the object is accepted, but a second object or a stray character after it
  // is not. The top level must be an object here, though telemetry inside it may still be an array
  // such as [true, true]. Unknown keys are skipped, as "future" shows, yet 200 nested arrays under
  // the unknown key "x" still spoil the file.
  const Case cases[] = {
      {"no file", std::nullopt, {}},
      {"crash reports only", R"({"schema_version": 1, "telemetry": {"crash_reports": true}})", {true, false}},
      {"both, with white space around", " \r\n\t{\"schema_version\": 1, \"telemetry\": [true, true]}\n ", {true, true}},
      {"usage only", R"({"schema_version": 1, "telemetry": {"usage_telemetry": true}, "future": {"x": 1}})", {false, true}},
      {"telemetry null", R"({"schema_version": 1, "telemetry": null})", {}},
      {"telemetry absent", R"({"schema_version": 1})", {}},
      {"no schema version", R"({"telemetry": {"crash_reports": true}})", {}},
      {"second object", R"({"schema_version": 1, "telemetry": {"crash_reports": true}} {})", {}},
      {"stray character", R"({"schema_version": 1, "telemetry": {"crash_reports": true}}x)", {}},
      {"unknown theme", R"({"schema_version": 1, "theme": "sepia", "telemetry": {"crash_reports": true}})", {}},
      {"top-level array", R"([1, "system", {"crash_reports": true}])", {}},
      {"empty", "", {}},
      {"refused history", R"({"schema_version": 1, "telemetry": {"crash_reports": true}, "typing_test": {"duration_s": 60, "history": [[-1]]}})", {}},
      {"too deep", "{\"schema_version\": 1, \"telemetry\": {\"crash_reports\": true}, \"x\": " + std::string(200, '[') +
                       std::string(200, ']') + "}",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new folder for each row, so that no preferences.json from an earlier row can answer for
    // this one.
    ScratchDir scratch;
    if (c.file) testing::write_file(scratch / "preferences.json", *c.file);
    EXPECT_EQ(crash_reports_allowed(scratch.path()), c.expected);
  }
  // The path exists in this case but is a directory, which must end in the same default as a
  // missing file.
  ScratchDir scratch;
  std::filesystem::create_directory(scratch / "preferences.json");  // unreadable as a file
  EXPECT_EQ(crash_reports_allowed(scratch.path()), CrashConsent{});
}

TEST(PreferencesFile, ReadsWhatTheServiceStandInWrites) {
  // The stand-in's "preferences.json" after a page switched the theme and allowed crash reports.
  const std::string written =
      "{\n  \"schema_version\": 1,\n  \"theme\": \"dark\",\n  \"telemetry\": {\n    \"crash_reports\": true,\n"
      "    \"usage_telemetry\": false\n  },\n  \"typing_test\": {\n    \"duration_s\": 60,\n    \"history\": [],\n"
      "    \"chime\": true\n  },\n  \"typing_speed\": {\n    \"widget\": false,\n    \"menu_bar\": true\n  }\n}\n";
  auto file = parse_preferences_file(written);
  ASSERT_TRUE(file.has_value()) << file.error().text();
  // The two trailing {} stand for the defaults of the typing sections, so the written values must
  // equal them: 60 seconds, no history, chime on, widget off, menu bar on.
  EXPECT_EQ(*file, (PreferencesFile{1, Theme::Dark, TelemetryConsent{true, false}, {}, {}}));
  // Everything but schema_version may be left out. Column 17 is the closing brace, where the
  // reader knows the field will not come.
  EXPECT_EQ(parse_preferences_file(R"({"theme": "dark"})").error().text(),
            "missing field `schema_version` at line 1 column 17");
}

}  // namespace
}  // namespace platform::preferences

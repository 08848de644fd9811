/*
 * Checks the strict JSON reader from raw text up to typed records. parse builds a tree of values
 * that keeps repeated keys and source positions; parse_unique refuses repeats, and to_json folds
 * them. On top of that tree sit the typed getters, RecordReader and the builders of unknown-name
 * errors. Their messages are compared in full, since the settings and report readers pass them on.
 */
#include "platform/strict_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using platform::json::Kind;
using platform::json::Position;
using platform::json::Value;

struct Refused {
  // Bytes holding a NUL need an explicit length, because a string_view made from a plain literal
  // stops at the first NUL.
  std::string_view input;
  std::string_view text;  // Error::text()
};

TEST(StrictJson, RefusesWhatALenientReaderAccepts) {
  // An unexpected byte is reported at its own column, counted from 1. When the input just ends,
  // the column is the number of bytes read on the last line: 0 for empty input, 2 for `[1`. 0xFF
  // can't start a UTF-8 sequence, so it is reported at itself.
  const Refused cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {std::string_view("{}\0", 3), "trailing characters at line 1 column 3"},
      {std::string_view("{} \n\0 ", 6), "trailing characters at line 2 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"tru", "expected ident at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"{\"a\":1,\"a\":2}", ""},  // repeats are kept by `parse`, refused by `parse_unique`
  };
  for (const auto& c : cases) {
    auto got = platform::json::parse(c.input);
    // An empty expected text marks input that must parse.
    if (c.text.empty()) {
      EXPECT_TRUE(got.has_value()) << c.input;
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.input;
    EXPECT_EQ(got.error().text(), c.text) << c.input;
  }
}

TEST(StrictJson, RefusesNestingBeyondTheLimit) {
  // The limit is 128 levels, so the 129th bracket is refused on the spot, in column 129. The input
  // has no closing brackets, but the depth error comes before the end is reached.
  std::string deep(platform::json::max_depth + 1, '[');
  auto got = platform::json::parse(deep);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(), "recursion limit exceeded at line 1 column 129");

  // Exactly 128 levels, properly closed, are still accepted, which pins the limit from the other
  // side.
  std::string fits = std::string(platform::json::max_depth, '[') +
                     std::string(platform::json::max_depth, ']');
  EXPECT_TRUE(platform::json::parse(fits).has_value());
}

TEST(StrictJson, KeepsMembersInOrderWithRepeatsAndPositions) {
  auto got = platform::json::parse("{\n  \"b\": [1, -2, 1.5],\n  \"a\": \"x\\n\",\n  \"b\": null\n}\n");
  ASSERT_TRUE(got.has_value()) << got.error().text();
  const Value& v = *got;
  ASSERT_EQ(v.kind, Kind::Object);
  EXPECT_EQ(v.begin, (Position{1, 1}));
  EXPECT_EQ(v.end, (Position{5, 1}));
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[0].key, "b");
  EXPECT_EQ(v.members[0].key_at, (Position{2, 3}));
  const Value& arr = v.members[0].value;
  ASSERT_EQ(arr.items.size(), 3u);
  // The sign picks the kind: 1 is Unsigned and -2 is Integer.
  EXPECT_EQ(arr.items[0].kind, Kind::Unsigned);
  EXPECT_EQ(arr.items[0].begin, (Position{2, 9}));
  EXPECT_EQ(arr.items[0].end, (Position{2, 9}));
  EXPECT_EQ(arr.items[1].kind, Kind::Integer);
  EXPECT_EQ(arr.items[1].integer, -2);
  EXPECT_EQ(arr.items[1].begin, (Position{2, 12}));
  EXPECT_EQ(arr.items[1].end, (Position{2, 13}));
  EXPECT_EQ(arr.items[2].kind, Kind::Float);
  // A float keeps its source spelling, so an error can quote `1e0` or `1.5` as written.
  EXPECT_EQ(arr.items[2].text, "1.5");
  EXPECT_EQ(arr.items[2].begin, (Position{2, 16}));
  EXPECT_EQ(arr.items[2].end, (Position{2, 18}));
  EXPECT_EQ(arr.end, (Position{2, 19}));
  EXPECT_EQ(v.members[1].value.text, "x\n");
  EXPECT_EQ(v.members[2].value.kind, Kind::Null);
  EXPECT_EQ(v.members[2].value.begin, (Position{4, 8}));
  // With a repeated key, find answers the first member, while to_json below takes the last value.
  // Code that uses find on unchecked input would see the array here, not the null.
  EXPECT_EQ(v.find("b"), &v.members[0]);

  // The plain form keeps the first place of a repeated key and its last value.
  EXPECT_EQ(platform::json::to_json(v).dump(), R"({"b":null,"a":"x\n"})");
}

TEST(StrictJson, NumberAtEndOfInputEndsOnItsLastDigit) {
  // A number has no closing mark, so its end shows only in what follows. Here nothing follows, and
  // the end must still be column 4, the digit 2.
  auto got = platform::json::parse("  42");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->begin, (Position{1, 3}));
  EXPECT_EQ(got->end, (Position{1, 4}));
}

TEST(StrictJson, ParseUniqueRefusesARepeatedKeyAtAnyDepth) {
  auto nested = platform::json::parse_unique("{\"a\": {\"x\": 1, \"x\": 2}}");
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().text(), "duplicate field `x` at line 1 column 16");

  // A key repeats only within one object. The two `x` keys belong to separate array elements and
  // are fine.
  auto ok = platform::json::parse_unique("{\"z\": [{\"x\": 1}, {\"x\": 2}], \"a\": 1}");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->dump(), R"({"z":[{"x":1},{"x":2}],"a":1})");
}

TEST(StrictJson, TypedReadsNameWhatTheyGotAndWanted) {
  struct Case {
    std::string_view input;
    // A plain function pointer suffices because the lambdas below capture nothing. Each returns
    // the value or the error as text, so one table can cover all four getters.
    std::string (*read)(const Value&);
    std::string_view text;
  };
  auto u32 = [](const Value& v) {
    auto r = platform::json::get_u32(v);
    return r ? std::to_string(*r) : r.error().text();
  };
  auto boolean = [](const Value& v) {
    auto r = platform::json::get_bool(v);
    return r ? std::string(*r ? "true" : "false") : r.error().text();
  };
  auto string = [](const Value& v) {
    auto r = platform::json::get_string(v);
    return r ? *r : r.error().text();
  };
  auto i64 = [](const Value& v) {
    auto r = platform::json::get_i64(v);
    return r ? std::to_string(*r) : r.error().text();
  };
  // A wrong kind gives `invalid type`, a right kind out of range gives `invalid value`. Notation
  // decides the kind: `1e2` equals 100 but is refused as floating point, while `-0` is taken as 0.
  // The last two rows sit on either side of the largest signed 64-bit value.
  const Case cases[] = {
      {"4294967295", u32, "4294967295"},
      {"4294967296", u32, "invalid value: integer `4294967296`, expected u32 at line 1 column 1"},
      {"-1", u32, "invalid value: integer `-1`, expected u32 at line 1 column 1"},
      {"-0", u32, "0"},
      {" 1.5", u32, "invalid type: floating point `1.5`, expected u32 at line 1 column 2"},
      {"1e2", u32, "invalid type: floating point `1e2`, expected u32 at line 1 column 1"},
      {"null", u32, "invalid type: null, expected u32 at line 1 column 1"},
      {"true", boolean, "true"},
      {"\"true\"", boolean, "invalid type: string \"true\", expected a boolean at line 1 column 1"},
      {"0", boolean, "invalid type: integer `0`, expected a boolean at line 1 column 1"},
      {"\"a\\\"b\"", string, "a\"b"},
      {"[]", string, "invalid type: sequence, expected a string at line 1 column 1"},
      {"{}", string, "invalid type: map, expected a string at line 1 column 1"},
      {"false", string, "invalid type: boolean `false`, expected a string at line 1 column 1"},
      {"9223372036854775807", i64, "9223372036854775807"},
      {"9223372036854775808", i64,
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto v = platform::json::parse(c.input);
    ASSERT_TRUE(v.has_value()) << c.input;
    EXPECT_EQ(c.read(*v), c.text) << c.input;
  }
}

TEST(StrictJson, RecordReaderRefusesRepeatsAndNamesMissingFields) {
  auto v = platform::json::parse("{\"reason\": \"x\",\n \"reason\": \"y\"}");
  ASSERT_TRUE(v.has_value());
  auto record = platform::json::RecordReader::open(*v, "struct StartupFailure");
  ASSERT_TRUE(record.has_value());
  ASSERT_TRUE(record->claim(record->members()[0], "reason").has_value());
  auto again = record->claim(record->members()[1], "reason");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text(), "duplicate field `reason` at line 2 column 2");
  EXPECT_TRUE(record->seen("reason"));
  EXPECT_FALSE(record->seen("at"));
  // A missing field has no place of its own, so the error points at the closing brace of the
  // object.
  EXPECT_EQ(record->missing("at").text(), "missing field `at` at line 2 column 15");

  auto array = platform::json::parse("[1]");
  ASSERT_TRUE(array.has_value());
  auto refused = platform::json::RecordReader::open(*array, "struct UserSettings");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(),
            "invalid type: sequence, expected struct UserSettings at line 1 column 1");
}

TEST(StrictJson, UnknownNamesListWhatIsAccepted) {
  const Position at{3, 7};
  // The wording follows the number of names: none, one, two joined by `or`, or a list after `one
  // of`. text() adds the position, while message leaves it out.
  EXPECT_EQ(platform::json::unknown_variant("gamma", {"alpha", "beta", "release"}, at).text(),
            "unknown variant `gamma`, expected one of `alpha`, `beta`, `release` at line 3 column 7");
  EXPECT_EQ(platform::json::unknown_variant("x", {"a", "b"}, at).message,
            "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(platform::json::unknown_variant("x", {"a"}, at).message,
            "unknown variant `x`, expected `a`");
  EXPECT_EQ(platform::json::unknown_variant("x", {}, at).message,
            "unknown variant `x`, there are no variants");
  // Field names come from an array here instead of a braced list, and follow the same wording.
  const std::string_view fields[] = {"url", "token"};
  EXPECT_EQ(platform::json::unknown_field("port", fields, at).message,
            "unknown field `port`, expected `url` or `token`");
}

}  // namespace

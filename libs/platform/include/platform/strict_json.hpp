#pragma once
// The one reader for JSON that comes from outside the program (files written by other
// programs or other builds, messages of the background service).
//
// `parse` reads exactly one JSON value and refuses what a lenient reader lets through: a
// byte-order mark, empty input, text after the value, numbers that do not fit a double.
// The result keeps every member of an object in document order, repeats included, and the
// line and column where each value stood, so that a record decoder can report the first
// problem the way a derived struct decoder would ("missing field `x`", "duplicate field `x`",
// "invalid type: string \"a\", expected a boolean", ...). Every message ends with
// " at line L column C" when shown through `Error::text`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::json {

// Line counts from 1; column counts bytes from 1 on that line, 0 meaning "before the first byte
// of the line" (as for an error at the very start of an empty document).
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Error {
  std::string message;  // without the position
  Position at;

  // message + " at line L column C"
  std::string text() const;
  friend bool operator==(const Error&, const Error&) = default;
};

enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

struct Member;

// One parsed value. Only the fields of its kind are meaningful.
struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;    // Kind::Integer: negative whole numbers
  std::uint64_t unsigned_ = 0;  // Kind::Unsigned: non-negative whole numbers
  double real = 0.0;           // Kind::Float
  std::string text;            // Kind::String: the decoded string; Kind::Float: the number as written
  std::vector<Value> items;    // Kind::Array
  std::vector<Member> members;  // Kind::Object, in document order, repeats kept
  Position begin;              // first byte of the value
  Position end;                // last byte of the value

  bool is_object() const { return kind == Kind::Object; }
  // The first member with this key, or nullptr.
  const Member* find(std::string_view key) const;
};

struct Member {
  std::string key;
  Position key_at;  // first byte of the key's opening quote
  Value value;
};

// Nesting deeper than this is refused ("recursion limit exceeded"), so that hostile input
// cannot exhaust the stack of whoever walks the result.
inline constexpr std::size_t max_depth = 128;

// Parses one JSON value surrounded by optional JSON white space.
std::expected<Value, Error> parse(std::string_view text);

// Parses one JSON value and refuses a repeated key in any object ("duplicate field `k`").
std::expected<nlohmann::ordered_json, Error> parse_unique(std::string_view text);

// The plain JSON form of a parsed value; a repeated key keeps its first place and its last value.
nlohmann::ordered_json to_json(const Value& value);

// A value some other reader already decoded, as this reader's tree. Positions are left at their
// defaults, so errors about it are best shown by their message alone.
Value from_json(const nlohmann::json& value);

// How a value is named in "invalid type" and "invalid value" messages: string "a",
// integer `5`, floating point `1.5`, boolean `true`, null, sequence, map.
std::string describe(const Value& value);

// The texts of a derived record decoder. `expected` is written as such a decoder would:
// "a string", "a boolean", "u32", "struct UserSettings".
Error invalid_type(const Value& got, std::string_view expected);
Error invalid_value(const Value& got, std::string_view expected);
Error missing_field(std::string_view field, const Value& record);
Error duplicate_field(std::string_view field, const Member& repeated);
Error unknown_field(std::string_view field, std::span<const std::string_view> expected,
                    Position at);
Error unknown_variant(std::string_view variant, std::span<const std::string_view> expected,
                      Position at);
Error unknown_variant(std::string_view variant, std::initializer_list<std::string_view> expected,
                      Position at);

// Typed reads of one value; null is a wrong type like any other.
std::expected<bool, Error> get_bool(const Value& value);
std::expected<std::string, Error> get_string(const Value& value);
std::expected<std::uint32_t, Error> get_u32(const Value& value);
std::expected<std::uint64_t, Error> get_u64(const Value& value);
std::expected<std::int64_t, Error> get_i64(const Value& value);

// Decodes an object into a named record the way a derived struct decoder does: the caller walks
// `members()` in document order and claims each known field, which refuses its second
// occurrence (an alias claims the same field name as the key it stands for).
class RecordReader {
 public:
  // Fails with "invalid type: ..., expected <record>" unless the value is an object.
  static std::expected<RecordReader, Error> open(const Value& value, std::string record);

  const std::vector<Member>& members() const { return value_->members; }
  const Value& value() const { return *value_; }
  const std::string& record() const { return record_; }

  // Marks `field` as seen at this member; "duplicate field `field`" when it was seen before.
  std::expected<void, Error> claim(const Member& member, std::string_view field);
  bool seen(std::string_view field) const;
  Error missing(std::string_view field) const { return missing_field(field, *value_); }

 private:
  RecordReader(const Value& value, std::string record)
      : value_(&value), record_(std::move(record)) {}
  const Value* value_;
  std::string record_;
  std::vector<std::string> seen_;
};

}  // namespace platform::json

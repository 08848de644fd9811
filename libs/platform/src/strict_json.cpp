/*
 * Parses JSON into a tree that remembers where values and keys stand in the text, and words errors
 * with line and column. The library's lexer pulls bytes through TrackingIterator, which updates a
 * Tracker; the parser's events reach Builder, which takes positions from that Tracker and
 * assembles the tree. The tree keeps repeated keys as separate members, leaving it to RecordReader
 * or parse_unique to refuse them. The typed getters and error helpers then give decoders one
 * common wording.
 */
#include "platform/strict_json.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

namespace platform::json {
namespace {

// These four are the only white space JSON allows; std::isspace would also accept a form feed or
// vertical tab.
bool is_json_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that may stand between two tokens without starting one.
bool is_separator(unsigned char c) { return is_json_space(c) || c == ',' || c == ':'; }

// The result is the place of byte `c` itself, counted in bytes rather than characters. A newline
// gets column 0 of the next line, so the byte after it is in column 1.
Position advance(Position p, unsigned char c) {
  if (c == '\n') {
    ++p.line;
    p.column = 0;
  } else {
    ++p.column;
  }
  return p;
}

// Follows the bytes the lexer consumes, so that every token can be given the place where it
// started and ended. The lexer reads one byte past a number before it reports it; `eof_seen`
// tells whether that byte exists.
struct Tracker {
  const char* data = nullptr;
  std::size_t consumed = 0;
  bool eof_seen = false;
  Position now;       // after the consumed bytes
  Position previous;  // after all but the last consumed byte
  bool has_start = false;
  Position start;  // first byte of the token being read

  // Only the first non-separator byte sets the start. Spaces, commas and colons inside a string
  // therefore change nothing, since its opening quote has already set it.
  void consume(unsigned char c) {
    previous = now;
    now = advance(now, c);
    ++consumed;
    if (!has_start && !is_separator(c)) {
      has_start = true;
      start = now;
    }
  }

  // Clearing the flag lets the next token record its own start, so each token event has to call
  // this once. If no start is recorded, the current position is used.
  Position take_start() {
    Position p = has_start ? start : now;
    has_start = false;
    return p;
  }
};

// Copies share one tracker, so bytes are counted whichever copy advances. Advancing two copies
// over the same byte would count it twice, which limits this to a single pass.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(Tracker* tracker, const char* at) : tracker_(tracker), at_(at) {}

  reference operator*() const { return *at_; }
  TrackingIterator& operator++() {
    tracker_->consume(static_cast<unsigned char>(*at_));
    ++at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  // The comparison has a side effect: finding the iterators equal records that the input has
  // ended, which Builder::number needs to know.
  bool operator==(const TrackingIterator& other) const {
    bool same = at_ == other.at_;
    if (same) tracker_->eof_seen = true;
    return same;
  }
  bool operator!=(const TrackingIterator& other) const { return !(*this == other); }

 private:
  Tracker* tracker_;
  const char* at_;
};

bool contains(const std::string& text, std::string_view needle) {
  return text.find(needle) != std::string::npos;
}

Value make(Kind kind) {
  Value v;
  v.kind = kind;
  return v;
}

// Receives the parser's events and builds the tree in `root_`. Returning false from an event stops
// the parse, with the reason left in `error_`.
class Builder {
 public:
  using json_t = nlohmann::json;

  explicit Builder(Tracker& tracker) : t_(tracker) {}

  bool null() { return scalar(make(Kind::Null)); }
  bool boolean(bool b) {
    Value v = make(Kind::Boolean);
    v.boolean = b;
    return scalar(std::move(v));
  }
  bool number_integer(json_t::number_integer_t n) {
    Value v = make(Kind::Integer);
    v.integer = n;
    return number(std::move(v));
  }
  bool number_unsigned(json_t::number_unsigned_t n) {
    Value v = make(Kind::Unsigned);
    v.unsigned_ = n;
    return number(std::move(v));
  }
  // Integers that don't fit in 64 bits arrive here too. The raw text is kept so that error
  // messages can show the number as it was written.
  bool number_float(json_t::number_float_t d, const json_t::string_t& raw) {
    Value v = make(Kind::Float);
    v.real = d;
    v.text = raw;
    return number(std::move(v));
  }
  bool string(json_t::string_t& s) {
    Value v = make(Kind::String);
    v.text = std::move(s);
    return scalar(std::move(v));
  }
  bool binary(json_t::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Kind::Object); }
  bool start_array(std::size_t) { return open(Kind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Taking the start here gives the key its own position and frees the tracker to record the start
  // of the member's value.
  bool key(json_t::string_t& k) {
    key_at_ = t_.take_start();
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& ex) {
    std::string what = ex.what();
    // A token the grammar did not allow is reported where it starts; a problem inside a token,
    // or the end of the input, where the reader stopped.
    bool misplaced_token = contains(what, "- unexpected ") && !contains(what, "unexpected end of input");
    // In `{"a" 1}` the 1 is misplaced and is reported at its start, column 6. The reader has by
    // then consumed the closing brace, so `now` would say column 7.
    error_ = Error{syntax_message(what, last_token), misplaced_token && t_.has_start ? t_.start : t_.now};
    return false;
  }

  std::optional<Error>& error() { return error_; }
  Value& root() { return root_; }
  bool complete() const { return complete_; }
  std::size_t root_end_offset() const { return root_end_offset_; }
  Position root_end() const { return root_.end; }

 private:
  // Stores the value in the innermost open container, or as the root, and returns its final
  // address. The pointers in `stack_` survive vector growth because a container receives a new
  // child only after its previous child has been closed, so no open value is ever moved.
  Value* place(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Value& parent = *stack_.back();
    if (parent.kind == Kind::Array) {
      parent.items.push_back(std::move(v));
      return &parent.items.back();
    }
    parent.members.push_back(Member{std::move(key_), key_at_, std::move(v)});
    return &parent.members.back().value;
  }

  // An empty stack after a value is completed means that value was the root. The offset marks the
  // first byte after it, where parse starts its check for trailing text.
  void finish_if_root(std::size_t end_offset) {
    if (stack_.empty()) {
      complete_ = true;
      root_end_offset_ = end_offset;
    }
  }

  bool scalar(Value v) {
    v.begin = t_.take_start();
    v.end = t_.now;
    place(std::move(v));
    finish_if_root(t_.consumed);
    return true;
  }

  // The lexer has read one byte beyond the number unless it met the end of the input; that
  // byte may already start the next token.
  bool number(Value v) {
    // The start must be taken before the code below may record the start of the next token. In
    // `[12,3]` the comma is already consumed when 12 is reported, so 12 ends at `previous`, column
    // 3.
    v.begin = t_.take_start();
    std::size_t end_offset = t_.consumed;
    if (t_.eof_seen) {
      v.end = t_.now;
    } else {
      v.end = t_.previous;
      // Handing the extra byte back matters for a root number: in `12` followed by a NUL byte, the
      // offset becomes 2 again, so parse still examines the NUL.
      --end_offset;
      // The lexer reuses this byte without moving the iterator, so consume won't see it again. In
      // `[1]` the closing bracket has to be recorded as the next token's start here.
      if (!is_separator(static_cast<unsigned char>(t_.data[t_.consumed - 1]))) {
        t_.has_start = true;
        t_.start = t_.now;
      }
    }
    place(std::move(v));
    finish_if_root(end_offset);
    return true;
  }

  bool open(Kind kind) {
    Value v = make(kind);
    v.begin = t_.take_start();
    // The check precedes the push, so exactly `max_depth` nested containers are accepted and one
    // more fails at its opening bracket.
    if (stack_.size() >= max_depth) {
      error_ = Error{"recursion limit exceeded", v.begin};
      return false;
    }
    // The container is placed in its parent before it is pushed; after the push, it receives the
    // values that follow.
    stack_.push_back(place(std::move(v)));
    return true;
  }

  // The closing bracket was recorded as a token start; taking it keeps the next token from
  // beginning there. `now` is the bracket's own position.
  bool close() {
    t_.take_start();
    stack_.back()->end = t_.now;
    stack_.pop_back();
    finish_if_root(t_.consumed);
    return true;
  }

  // The reader's own wording for what the lexer and parser found, in the style of the texts
  // a derived decoder gives for the structural errors.
  std::string syntax_message(const std::string& what, const std::string& last_token) const {
    // The order of these tests matters. Problems inside a token come first, because their text
    // also names the surrounding context: a bad escape in a key mentions the object key, yet must
    // give "invalid escape" rather than "key must be a string".
    if (contains(what, "number overflow")) return "number out of range";
    if (contains(what, "missing closing quote")) return "EOF while parsing a string";
    if (contains(what, "control character")) {
      return "control character (\\u0000-\\u001F) found while parsing a string";
    }
    if (contains(what, "ill-formed UTF-8") || contains(what, "surrogate")) {
      return "invalid unicode code point";
    }
    if (contains(what, "after backslash") || contains(what, "'\\u' must be followed")) {
      return "invalid escape";
    }
    if (contains(what, "invalid number")) return "invalid number";
    if (contains(what, "; expected end of input")) return "trailing characters";
    bool eof = contains(what, "unexpected end of input");
    if (contains(what, "while parsing object key")) {
      if (eof) return "EOF while parsing an object";
      if (contains(what, "unexpected '}'")) return "trailing comma";
      return "key must be a string";
    }
    if (contains(what, "while parsing object separator")) {
      return eof ? "EOF while parsing an object" : "expected `:`";
    }
    if (contains(what, "while parsing object -")) {
      return eof ? "EOF while parsing an object" : "expected `,` or `}`";
    }
    if (contains(what, "while parsing array")) {
      return eof ? "EOF while parsing a list" : "expected `,` or `]`";
    }
    if (eof) return "EOF while parsing a value";
    // `[1,]` gets here: a value was required, but the bracket came and the array already holds an
    // item.
    if (contains(what, "unexpected ']'") && !stack_.empty() &&
        stack_.back()->kind == Kind::Array && !stack_.back()->items.empty()) {
      return "trailing comma";
    }
    // A misspelt literal such as `trux` gives "expected ident", while a word with another first
    // letter, such as `xyz`, falls through to "expected value".
    if (contains(what, "invalid literal") && !last_token.empty() &&
        (last_token[0] == 't' || last_token[0] == 'f' || last_token[0] == 'n')) {
      return "expected ident";
    }
    return "expected value";
  }

  Tracker& t_;
  Value root_;
  std::vector<Value*> stack_;
  std::string key_;
  Position key_at_;
  std::optional<Error> error_;
  bool complete_ = false;
  std::size_t root_end_offset_ = 0;
};

// Three or more names read "expected one of `a`, `b`, `c`"; with no names at all the caller's
// `none` text is used.
void append_one_of(std::string& out, std::span<const std::string_view> names, std::string_view none) {
  if (names.empty()) {
    out += none;
    return;
  }
  if (names.size() == 1) {
    out += "expected `";
    out += names[0];
    out += '`';
    return;
  }
  if (names.size() == 2) {
    out += "expected `";
    out += names[0];
    out += "` or `";
    out += names[1];
    out += '`';
    return;
  }
  out += "expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
}

// Walks the tree depth first in document order and stops at the first repeat. Keys are compared
// only within one object, so the same key in a parent and its child is allowed.
std::optional<Error> first_repeated_key(const Value& value) {
  if (value.kind == Kind::Array) {
    for (const auto& item : value.items) {
      if (auto e = first_repeated_key(item)) return e;
    }
  } else if (value.kind == Kind::Object) {
    // The views point into the members' own keys, so the tree must not change while this set is in
    // use.
    std::unordered_set<std::string_view> keys;
    for (const auto& m : value.members) {
      if (!keys.insert(m.key).second) return duplicate_field(m.key, m);
      if (auto e = first_repeated_key(m.value)) return e;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string Error::text() const {
  return message + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// Returns the first match when a key is repeated, and null when it is absent or the value has no
// members. The pointer is valid only while the member list stays unchanged.
const Member* Value::find(std::string_view key) const {
  for (const auto& m : members) {
    if (m.key == key) return &m;
  }
  return nullptr;
}

// Accepts exactly one value with optional white space around it. Repeated keys are not an error
// here; they stay in the tree in the order written.
std::expected<Value, Error> parse(std::string_view text) {
  // A byte-order mark is not JSON; the underlying lexer would skip it silently.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    return std::unexpected(Error{"expected value", Position{1, 1}});
  }
  Tracker tracker;
  tracker.data = text.data();
  Builder builder(tracker);
  TrackingIterator first(&tracker, text.data());
  TrackingIterator last(&tracker, text.data() + text.size());
  bool ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!ok || !builder.complete()) {
    // Both a syntax error and the depth limit leave their own message in the builder, which takes
    // precedence over the general one below.
    if (builder.error()) return std::unexpected(std::move(*builder.error()));
    return std::unexpected(Error{"EOF while parsing a value", tracker.now});
  }
  // The lexer takes a NUL byte for the end of the input; whatever follows the value must
  // still be white space.
  Position at = builder.root_end();
  // For `true` followed by a NUL byte and more text, the root ends at offset 4, so the NUL is the
  // first byte checked and is reported at column 5.
  for (std::size_t i = builder.root_end_offset(); i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    at = advance(at, c);
    if (!is_json_space(c)) return std::unexpected(Error{"trailing characters", at});
  }
  return std::move(builder.root());
}

// The repeat check has to run on the tree, because to_json merges repeated keys and would hide
// them.
std::expected<nlohmann::ordered_json, Error> parse_unique(std::string_view text) {
  auto value = parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  if (auto e = first_repeated_key(*value)) return std::unexpected(std::move(*e));
  return to_json(*value);
}

nlohmann::ordered_json to_json(const Value& value) {
  switch (value.kind) {
    case Kind::Null: return nullptr;
    case Kind::Boolean: return value.boolean;
    case Kind::Integer: return value.integer;
    case Kind::Unsigned: return value.unsigned_;
    case Kind::Float: return value.real;
    case Kind::String: return value.text;
    case Kind::Array: {
      auto out = nlohmann::ordered_json::array();
      for (const auto& item : value.items) out.push_back(to_json(item));
      return out;
    }
    case Kind::Object: {
      auto out = nlohmann::ordered_json::object();
      // Assigning by key means that a repeated key keeps its first place in the order but takes
      // the last value.
      for (const auto& m : value.members) out[m.key] = to_json(m.value);
      return out;
    }
  }
  return nullptr;
}

// Builds the same kind of tree from a library value instead of text. No source text exists, so
// positions keep their defaults, and members come in the library's sorted key order.
Value from_json(const nlohmann::json& value) {
  Value out;
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: break;
    case nlohmann::json::value_t::boolean:
      out.kind = Kind::Boolean;
      out.boolean = value.get<bool>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      out.kind = Kind::Unsigned;
      out.unsigned_ = value.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_integer: {
      auto n = value.get<std::int64_t>();
      // Non-negative numbers become Unsigned, as they do when parsed from text, so a signed 5 and
      // an unsigned 5 give equal kinds to the getters.
      if (n < 0) {
        out.kind = Kind::Integer;
        out.integer = n;
      } else {
        out.kind = Kind::Unsigned;
        out.unsigned_ = static_cast<std::uint64_t>(n);
      }
      break;
    }
    case nlohmann::json::value_t::number_float:
      out.kind = Kind::Float;
      out.real = value.get<double>();
      // describe prints this text rather than `real`, so it has to be filled in even though
      // nothing was parsed.
      out.text = value.dump();
      break;
    case nlohmann::json::value_t::string:
      out.kind = Kind::String;
      out.text = value.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      out.kind = Kind::Array;
      out.items.reserve(value.size());
      for (const auto& item : value) out.items.push_back(from_json(item));
      break;
    case nlohmann::json::value_t::object:
      out.kind = Kind::Object;
      out.members.reserve(value.size());
      for (const auto& [key, member] : value.items()) out.members.push_back(Member{key, {}, from_json(member)});
      break;
    case nlohmann::json::value_t::binary: out.kind = Kind::Array; break;
  }
  return out;
}

std::string describe(const Value& value) {
  switch (value.kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return value.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Integer: return "integer `" + std::to_string(value.integer) + "`";
    case Kind::Unsigned: return "integer `" + std::to_string(value.unsigned_) + "`";
    case Kind::Float: return "floating point `" + value.text + "`";
    // dump adds the quotes and escapes, so a string with a line break still gives a one-line
    // message.
    case Kind::String: return "string " + nlohmann::json(value.text).dump();
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "null";
}

// Reports a value of the wrong kind at its first byte, for example "invalid type: string "x",
// expected a boolean".
Error invalid_type(const Value& got, std::string_view expected) {
  return Error{"invalid type: " + describe(got) + ", expected " + std::string(expected), got.begin};
}

// For a value of an acceptable kind that is out of range, such as -5 where a u64 is wanted.
Error invalid_value(const Value& got, std::string_view expected) {
  return Error{"invalid value: " + describe(got) + ", expected " + std::string(expected), got.begin};
}

// An absent field has no position of its own, so the error points to the end of the record that
// lacks it.
Error missing_field(std::string_view field, const Value& record) {
  return Error{"missing field `" + std::string(field) + "`", record.end};
}

// Points at the repeated key, not at its first occurrence or its value.
Error duplicate_field(std::string_view field, const Member& repeated) {
  return Error{"duplicate field `" + std::string(field) + "`", repeated.key_at};
}

Error unknown_field(std::string_view field, std::span<const std::string_view> expected,
                    Position at) {
  std::string message = "unknown field `" + std::string(field) + "`, ";
  append_one_of(message, expected, "there are no fields");
  return Error{std::move(message), at};
}

Error unknown_variant(std::string_view variant, std::span<const std::string_view> expected,
                      Position at) {
  std::string message = "unknown variant `" + std::string(variant) + "`, ";
  append_one_of(message, expected, "there are no variants");
  return Error{std::move(message), at};
}

Error unknown_variant(std::string_view variant, std::initializer_list<std::string_view> expected,
                      Position at) {
  // The span refers to the list's own storage, which lives until this call returns; the names are
  // copied into the message by then.
  return unknown_variant(variant, std::span<const std::string_view>(expected.begin(), expected.size()),
                         at);
}

std::expected<bool, Error> get_bool(const Value& value) {
  if (value.kind != Kind::Boolean) return std::unexpected(invalid_type(value, "a boolean"));
  return value.boolean;
}

std::expected<std::string, Error> get_string(const Value& value) {
  if (value.kind != Kind::String) return std::unexpected(invalid_type(value, "a string"));
  return value.text;
}

std::expected<std::uint64_t, Error> get_u64(const Value& value) {
  if (value.kind == Kind::Unsigned) return value.unsigned_;
  // "-0" arrives as a signed zero.
  if (value.kind == Kind::Integer && value.integer == 0) return 0;
  // Text without a minus sign arrives as Unsigned, so an Integer that gets this far is negative: a
  // range problem rather than a wrong type.
  if (value.kind == Kind::Integer) return std::unexpected(invalid_value(value, "u64"));
  return std::unexpected(invalid_type(value, "u64"));
}

std::expected<std::uint32_t, Error> get_u32(const Value& value) {
  if (value.kind == Kind::Unsigned) {
    // 4294967295 is the largest value accepted; 4294967296 is refused instead of wrapping to 0 in
    // the cast below.
    if (value.unsigned_ > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(invalid_value(value, "u32"));
    }
    return static_cast<std::uint32_t>(value.unsigned_);
  }
  if (value.kind == Kind::Integer && value.integer == 0) return 0;
  if (value.kind == Kind::Integer) return std::unexpected(invalid_value(value, "u32"));
  return std::unexpected(invalid_type(value, "u32"));
}

std::expected<std::int64_t, Error> get_i64(const Value& value) {
  if (value.kind == Kind::Integer) return value.integer;
  if (value.kind == Kind::Unsigned) {
    // The limit is cast to unsigned so that both sides compare without a sign change.
    // 9223372036854775807 passes and the next number is refused.
    if (value.unsigned_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(invalid_value(value, "i64"));
    }
    return static_cast<std::int64_t>(value.unsigned_);
  }
  return std::unexpected(invalid_type(value, "i64"));
}

// The record name serves as the expected type in the error, so a non-object gives "expected"
// followed by that name.
std::expected<RecordReader, Error> RecordReader::open(const Value& value, std::string record) {
  if (value.kind != Kind::Object) return std::unexpected(invalid_type(value, record));
  return RecordReader(value, std::move(record));
}

// Records `field`, which need not equal the member's key. Callers that accept an older key pass
// the current name for both spellings, so using the two together counts as a repeat.
std::expected<void, Error> RecordReader::claim(const Member& member, std::string_view field) {
  if (seen(field)) return std::unexpected(duplicate_field(field, member));
  seen_.emplace_back(field);
  return {};
}

// True only for names passed to claim; a key that the caller skipped is not seen, even if the
// record contains it.
bool RecordReader::seen(std::string_view field) const {
  return std::find(seen_.begin(), seen_.end(), field) != seen_.end();
}

}  // namespace platform::json

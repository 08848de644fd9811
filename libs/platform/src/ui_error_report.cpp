/*
 * Turns a parsed JSON value describing a script error into a UiErrorReport, and then turns that
 * report into an Event. Reading is strict: the first wrong type, unknown field or missing field
 * ends it with an Error, and no partial report is returned. Reading keeps strings as they came,
 * whatever their length or characters; the limits and filters are applied only in
 * sanitize_ui_error_report. The name tables tie both halves together, because positions in them
 * select switch cases and enum values.
 */
#include "platform/ui_error_report.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "platform/ascii.hpp"
#include "platform/utf8.hpp"

namespace platform::crash {
namespace {

using json::Error;
using json::Kind;
using json::Value;

// The order is part of the logic: an index here is the case number in read_field and also the
// element position when a report arrives as an array.
constexpr std::array<std::string_view, 4> kReportFields{"kind", "message", "mechanism", "frames"};
// The order must match the cases of the switch in read_frame.
constexpr std::array<std::string_view, 4> kFrameFields{"function", "file", "line", "column"};
// Each position must equal the numeric value of its UiErrorMechanism enumerator. read_mechanism
// casts the index to the enum, and sanitize_ui_error_report indexes back with the enum.
constexpr std::array<std::string_view, 3> kMechanisms{"onerror", "unhandledrejection", "react"};

constexpr std::size_t kMaxFrames = 64;
constexpr std::size_t kMaxMessageChars = 1024;

// Stores a finished read into its field, or passes the error on and leaves the field untouched.
template <class T>
std::expected<void, Error> put(T& field, std::expected<T, Error> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  field = std::move(*read);
  return {};
}

// Treats JSON null as an empty optional, so the getter is called only for other kinds and a wrong
// type is still an error.
template <class T>
std::expected<void, Error> put_optional(std::optional<T>& field, const Value& value,
                                        std::expected<T, Error> (*get)(const Value&)) {
  if (value.kind == Kind::Null) {
    field.reset();
    return {};
  }
  auto read = get(value);
  if (!read) return std::unexpected(std::move(read.error()));
  field = std::move(*read);
  return {};
}

std::expected<UiErrorMechanism, Error> read_mechanism(const Value& value) {
  if (value.kind != Kind::String) return std::unexpected(json::invalid_type(value, "enum UiErrorMechanism"));
  // The comparison is exact, so "React" with a capital letter is an unknown variant.
  for (std::size_t i = 0; i < kMechanisms.size(); ++i)
    if (kMechanisms[i] == value.text) return static_cast<UiErrorMechanism>(i);
  return std::unexpected(json::unknown_variant(value.text, kMechanisms, value.begin));
}

// Unlike the report itself, a frame has no required fields: there is no check for missing names,
// and an absent field leaves its optional empty.
std::expected<UiFrame, Error> read_frame(const Value& value) {
  auto record = json::RecordReader::open(value, "struct UiFrame");
  if (!record) return std::unexpected(std::move(record.error()));
  UiFrame frame;
  for (const auto& member : record->members()) {
    const auto known = std::ranges::find(kFrameFields, member.key);
    if (known == kFrameFields.end())
      return std::unexpected(json::unknown_field(member.key, kFrameFields, member.key_at));
    // The claim comes before the value is read, so a refused claim is reported in preference to an
    // error inside the value.
    if (auto claimed = record->claim(member, *known); !claimed) return std::unexpected(claimed.error());
    std::expected<void, Error> done;
    switch (known - kFrameFields.begin()) {
      case 0: done = put_optional(frame.function, member.value, json::get_string); break;
      case 1: done = put_optional(frame.file, member.value, json::get_string); break;
      case 2: done = put_optional(frame.line, member.value, json::get_u64); break;
      // Only index 3 can arrive here, since an unknown key has already returned above.
      default: done = put_optional(frame.column, member.value, json::get_u64); break;
    }
    if (!done) return std::unexpected(done.error());
  }
  return frame;
}

// One bad frame fails the whole list. The number of frames is not limited at this stage; the cut
// to kMaxFrames comes later.
std::expected<std::vector<UiFrame>, Error> read_frames(const Value& value) {
  if (value.kind != Kind::Array) return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<UiFrame> frames;
  for (const auto& item : value.items) {
    auto frame = read_frame(item);
    if (!frame) return std::unexpected(std::move(frame.error()));
    frames.push_back(std::move(*frame));
  }
  return frames;
}

std::expected<void, Error> read_field(UiErrorReport& report, std::size_t index, const Value& value) {
  switch (index) {
    case 0: return put(report.kind, json::get_string(value));
    case 1: return put(report.message, json::get_string(value));
    case 2: return put(report.mechanism, read_mechanism(value));
    default: return put(report.frames, read_frames(value));
  }
}

Error invalid_length(std::size_t length, std::string_view expected, json::Position at) {
  return Error{"invalid length " + std::to_string(length) + ", expected " + std::string(expected), at};
}

// Accepts or drops a function name as a whole and never edits its inside, only the white space
// around it. "Object.<anonymous>" passes, while "f(x)" is dropped because of its parentheses. The
// limit of 128 counts bytes after trimming.
std::optional<std::string> code_name(std::string_view function) {
  const auto trimmed = utf8::trim_white_space(function);
  if (trimmed.empty() || trimmed.size() > 128) return std::nullopt;
  const bool fits = std::ranges::all_of(trimmed, [](char c) {
    return ascii::is_alpha(c) || ascii::is_digit(c) || std::string_view("_$.<> []").find(c) != std::string_view::npos;
  });
  return fits ? std::optional<std::string>(trimmed) : std::nullopt;
}

// Reduces a path or URL to its last component and keeps it only if it looks like a script file.
// "/assets/app.js?v=a/b" is cut to "/assets/app.js" and then to "app.js".
std::optional<std::string> script_name(std::string_view file) {
  // The query and fragment must go first, or a slash inside them would be taken for the last path
  // separator. With neither present, npos keeps the whole string.
  file = file.substr(0, file.find_first_of("?#"));
  if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  if (file.size() < 3 || file.size() > 128) return std::nullopt;
  constexpr std::array<std::string_view, 6> kScripts{".js", ".mjs", ".cjs", ".jsx", ".ts", ".tsx"};
  if (!std::ranges::any_of(kScripts, [&](std::string_view ext) { return file.ends_with(ext); })) return std::nullopt;
  const bool fits = std::ranges::all_of(file, [](char c) {
    return ascii::is_alpha(c) || ascii::is_digit(c) || c == '.' || c == '_' || c == '-';
  });
  return fits ? std::optional<std::string>(file) : std::nullopt;
}

// Keeps a kind that has the shape of an identifier of at most 64 bytes. "TypeError" stays, whereas
// "Type Error", "2fast" and an empty kind become "Error".
std::string exception_type(std::string_view kind) {
  const auto starts = [](char c) { return ascii::is_alpha(c) || c == '_' || c == '$'; };
  const auto continues = [&](char c) { return starts(c) || ascii::is_digit(c); };
  if (kind.empty() || kind.size() > 64 || !starts(kind.front()) || !std::ranges::all_of(kind, continues))
    return "Error";
  return std::string(kind);
}

// Counts decoded characters, not bytes, so the cut never splits a character. A malformed sequence
// counts as one and its bytes are copied unchanged.
std::string first_chars(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < limit; ++count) at += utf8::decode(text, at).length;
  return std::string(text.substr(0, at));
}

}  // namespace

// Accepts two shapes: an array of exactly four values in kReportFields order, or an object with
// those names in any order.
std::expected<UiErrorReport, json::Error> read_ui_error_report(const json::Value& value) {
  UiErrorReport report;
  if (value.kind == Kind::Array) {
    const auto n = value.items.size();
    if (n > kReportFields.size()) return std::unexpected(invalid_length(n, "fewer elements in array", value.end));
    if (n < kReportFields.size())
      return std::unexpected(invalid_length(n, "struct UiErrorReport with 4 elements", value.end));
    for (std::size_t i = 0; i < n; ++i)
      if (auto done = read_field(report, i, value.items[i]); !done) return std::unexpected(done.error());
    return report;
  }
  auto record = json::RecordReader::open(value, "struct UiErrorReport");
  if (!record) return std::unexpected(std::move(record.error()));
  for (const auto& member : record->members()) {
    const auto known = std::ranges::find(kReportFields, member.key);
    if (known == kReportFields.end())
      return std::unexpected(json::unknown_field(member.key, kReportFields, member.key_at));
    if (auto claimed = record->claim(member, *known); !claimed) return std::unexpected(claimed.error());
    if (auto done = read_field(report, known - kReportFields.begin(), member.value); !done)
      return std::unexpected(done.error());
  }
  // Runs through the table rather than the input, so with several fields absent the error names
  // the first one in table order.
  for (const auto field : kReportFields)
    if (!record->seen(field)) return std::unexpected(record->missing(field));
  return report;
}

Event sanitize_ui_error_report(const UiErrorReport& report) {
  Stacktrace trace;
  const auto taken = std::min(report.frames.size(), kMaxFrames);
  // Walks backwards, so the frames come out in reverse. With 70 frames, 64 to 69 are dropped, 63
  // is pushed first and 0 last. Testing before decrementing lets the unsigned index end at zero
  // without wrapping.
  for (std::size_t i = taken; i-- > 0;) {
    const auto& from = report.frames[i];
    Frame frame;
    // A rejected name leaves only that field empty; the frame and its position are still kept.
    if (from.function) frame.function = code_name(*from.function);
    if (from.file) frame.filename = script_name(*from.file);
    frame.lineno = from.line;
    frame.colno = from.column;
    trace.frames.push_back(std::move(frame));
  }
  Exception exception;
  exception.type = exception_type(report.kind);
  exception.value = first_chars(report.message, kMaxMessageChars);
  const auto mechanism = kMechanisms[static_cast<std::size_t>(report.mechanism)];
  exception.mechanism = Mechanism{"ui." + std::string(mechanism), report.mechanism == UiErrorMechanism::React,
                                  std::nullopt, {}};
  // Without frames the stack trace stays unset instead of being an empty list.
  if (!trace.frames.empty()) exception.stacktrace = std::move(trace);
  Event event;
  event.level = "error";
  event.platform = "javascript";
  event.exceptions.push_back(std::move(exception));
  return event;
}

}  // namespace platform::crash

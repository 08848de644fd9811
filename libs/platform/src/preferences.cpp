/*
 * Reads preference records from JSON into typed structs, with errors that carry a position, and
 * writes preferences back out. A `RecordShape` describes each record, and `read_record` walks a
 * value by it, handing each known member's index to a callback that fills the matching field
 * through `put`. The order of names in a member list must therefore agree with the indexes its
 * callback uses. The `parse_` functions first obtain a `json::Value` from text or from an nlohmann
 * value, then use these readers. The first error ends the whole read.
 */
#include "platform/preferences.hpp"

#include <array>
#include <span>
#include <utility>

namespace platform::preferences {
namespace {

using json::Error;
using json::Kind;
using json::Value;

// How a record reads: its name in messages, its members in order, and how many leading elements
// its array form must have (`exact` arrays must have them all).
struct RecordShape {
  std::string_view name;         // "struct X"
  std::string_view with_length;  // "struct X with N elements"
  // A view, so the list must outlive the shape, as the constexpr arrays here do. With a 32-bit
  // mask, a record can have at most 32 members.
  std::span<const std::string_view> members;
  std::size_t required_leading;  // in the array form
  std::uint32_t required_mask;   // in the object form: bit i for members[i]
};

Error invalid_length(std::size_t length, std::string_view expected, json::Position at) {
  return Error{"invalid length " + std::to_string(length) + ", expected " + std::string(expected), at};
}

// Walks a record's members (or elements) in document order, calling `read(index, value)` for
// each known one; refuses repeats, missing required members and arrays of the wrong length.
template <class ReadMember>
std::expected<void, Error> read_record(const Value& value, const RecordShape& shape, ReadMember&& read) {
  // The array form assigns elements by position, and fields past the last element keep their
  // defaults. For the typing test settings, [30] sets the duration alone, while [] is too short
  // and four elements are too many.
  if (value.kind == Kind::Array) {
    const auto n = value.items.size();
    if (n > shape.members.size()) return std::unexpected(invalid_length(n, "fewer elements in array", value.end));
    if (n < shape.required_leading) return std::unexpected(invalid_length(n, shape.with_length, value.end));
    for (std::size_t i = 0; i < n; ++i)
      if (auto done = read(i, value.items[i]); !done) return done;
    return {};
  }
  auto record = json::RecordReader::open(value, std::string(shape.name));
  if (!record) return std::unexpected(std::move(record.error()));
  for (const auto& member : record->members()) {
    std::size_t index = 0;
    while (index < shape.members.size() && shape.members[index] != member.key) ++index;
    // Skipped before `claim`, so a repeated unknown name is not an error and its value is never
    // checked.
    if (index == shape.members.size()) continue;  // another name: not looked at
    // Claimed before the value is read, so a repeat is reported even when its value is bad as
    // well.
    if (auto claimed = record->claim(member, shape.members[index]); !claimed) return claimed;
    if (auto done = read(index, member.value); !done) return done;
  }
  // Runs after all members are read, so a bad value is reported ahead of a missing member. Of
  // several missing ones, the first in shape order is named.
  for (std::size_t i = 0; i < shape.members.size(); ++i)
    if ((shape.required_mask >> i & 1u) && !record->seen(shape.members[i]))
      return std::unexpected(record->missing(shape.members[i]));
  return {};
}

// Leaves the field untouched when the read failed and passes the error on, which lets callbacks
// return its result directly.
template <class T>
std::expected<void, Error> put(T& field, std::expected<T, Error> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  field = std::move(*read);
  return {};
}

// The order must follow the values of `Theme`: `theme_named` casts an index to the enum and
// `theme_name` casts back.
constexpr std::array<std::string_view, 3> kThemes{"system", "light", "dark"};

std::expected<Theme, Error> theme_named(std::string_view name, json::Position at) {
  // The comparison is exact, so "Dark" is an unknown variant.
  for (std::size_t i = 0; i < kThemes.size(); ++i)
    if (kThemes[i] == name) return static_cast<Theme>(i);
  return std::unexpected(json::unknown_variant(name, kThemes, at));
}

// "dark", or the one-member map form {"dark": null}.
std::expected<Theme, Error> read_theme(const Value& value) {
  if (value.kind == Kind::String) return theme_named(value.text, value.begin);
  if (value.kind != Kind::Object) return std::unexpected(json::invalid_type(value, "string or map"));
  if (value.members.size() != 1)
    return std::unexpected(json::invalid_value(value, "map with a single key"));
  const auto& only = value.members.front();
  // The key is judged before its value, so {"blue": 1} is reported as an unknown variant, not as a
  // wrong type.
  auto theme = theme_named(only.key, only.key_at);
  if (!theme) return theme;
  if (only.value.kind != Kind::Null) return std::unexpected(json::invalid_type(only.value, "unit variant"));
  return theme;
}

constexpr std::array<std::string_view, 8> kResultMembers{
    "finished_at_ms", "duration_s", "average_wpm", "peak_wpm", "accuracy_pct", "words", "misses", "corrections"};
// Every member is required in both forms: 8 leading elements, and 0xff sets bits 0 to 7.
constexpr RecordShape kResult{"struct TypingTestResult", "struct TypingTestResult with 8 elements", kResultMembers,
                              8, 0xffu};

std::expected<TypingTestResult, Error> read_result(const Value& value) {
  TypingTestResult out;
  // Indexed like `kResultMembers`. Slot 0 is null because `finished_at_ms` is read as 64 bits and
  // handled apart. Reordering one list without the other would put numbers into the wrong fields
  // without any error.
  std::uint32_t* const u32[] = {nullptr,   &out.duration_s, &out.average_wpm, &out.peak_wpm,
                                &out.accuracy_pct, &out.words, &out.misses, &out.corrections};
  auto done = read_record(value, kResult, [&](std::size_t i, const Value& v) {
    return i == 0 ? put(out.finished_at_ms, json::get_u64(v)) : put(*u32[i], json::get_u32(v));
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

// One bad entry fails the whole history; entries are not skipped. Null is refused too, so an empty
// history has to be written as [].
std::expected<std::vector<TypingTestResult>, Error> read_history(const Value& value) {
  if (value.kind != Kind::Array) return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<TypingTestResult> out;
  out.reserve(value.items.size());
  for (const auto& item : value.items) {
    auto result = read_result(item);
    if (!result) return std::unexpected(std::move(result.error()));
    out.push_back(*result);
  }
  return out;
}

constexpr std::array<std::string_view, 3> kTestMembers{"duration_s", "history", "chime"};
// Only `duration_s` is required: one leading element in the array form, bit 0 in the object form.
constexpr RecordShape kTest{"struct TypingTestSettings", "struct TypingTestSettings with 3 elements", kTestMembers, 1,
                            0x1u};

std::expected<TypingTestSettings, Error> read_typing_test(const Value& value) {
  TypingTestSettings out;
  auto done = read_record(value, kTest, [&](std::size_t i, const Value& v) -> std::expected<void, Error> {
    if (i == 0) return put(out.duration_s, json::get_u32(v));
    if (i == 1) return put(out.history, read_history(v));
    return put(out.chime, json::get_bool(v));
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

constexpr std::array<std::string_view, 2> kSpeedMembers{"widget", "menu_bar"};
// Nothing is required, so both {} and [] read as the defaults.
constexpr RecordShape kSpeed{"struct TypingSpeedSettings", "struct TypingSpeedSettings with 2 elements", kSpeedMembers,
                             0, 0};

std::expected<TypingSpeedSettings, Error> read_typing_speed(const Value& value) {
  TypingSpeedSettings out;
  auto done = read_record(value, kSpeed, [&](std::size_t i, const Value& v) {
    // Both arms are fields of the same type, so the conditional yields the field itself and `put`
    // writes into `out`, not into a copy.
    return put(i == 0 ? out.widget : out.menu_bar, json::get_bool(v));
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

constexpr std::array<std::string_view, 2> kConsentMembers{"crash_reports", "usage_telemetry"};
constexpr RecordShape kConsent{"struct TelemetryConsent", "struct TelemetryConsent with 2 elements", kConsentMembers,
                               0, 0};

// Null is "not chosen"; an object or array is the choice.
std::expected<std::optional<TelemetryConsent>, Error> read_telemetry(const Value& value) {
  // Not the same as {}, which gives a consent record with default flags and so counts as a choice
  // made.
  if (value.kind == Kind::Null) return std::optional<TelemetryConsent>{};
  TelemetryConsent out;
  auto done = read_record(value, kConsent, [&](std::size_t i, const Value& v) {
    return put(i == 0 ? out.crash_reports : out.usage_telemetry, json::get_bool(v));
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return std::optional<TelemetryConsent>(out);
}

constexpr std::array<std::string_view, 4> kPreferencesMembers{"typing_test", "typing_speed", "theme", "telemetry"};
constexpr RecordShape kPreferences{"struct Preferences", "struct Preferences with 4 elements", kPreferencesMembers, 0,
                                   0};

constexpr std::array<std::string_view, 1> kKnownMembers{"tallowmere"};
constexpr RecordShape kKnown{"struct KnownDevices", "struct KnownDevices with 1 element", kKnownMembers, 1, 0x1u};

constexpr std::array<std::string_view, 1> kSubscribeMembers{"subscription_id"};
constexpr RecordShape kSubscribe{"struct DocSubscribeResponse", "struct DocSubscribeResponse with 1 element",
                                 kSubscribeMembers, 1, 0x1u};

constexpr std::array<std::string_view, 2> kVersionedMembers{"version", "value"};
// Both members are needed in either form; 0x3 is bits 0 and 1.
constexpr RecordShape kVersioned{"struct Versioned", "struct Versioned with 2 elements", kVersionedMembers, 2, 0x3u};

// `read_value` reads the payload whatever the version says. The version is only stored, so callers
// that care about it must compare it themselves.
template <class T, class ReadValue>
std::expected<Versioned<T>, Error> read_versioned(const Value& value, ReadValue read_value) {
  Versioned<T> out;
  auto done = read_record(value, kVersioned, [&](std::size_t i, const Value& v) {
    return i == 0 ? put(out.version, json::get_u32(v)) : put(out.value, read_value(v));
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

// The order differs from `kPreferencesMembers`: the theme is index 1 here and 2 there, so the two
// switches cannot be swapped or shared.
constexpr std::array<std::string_view, 5> kFileMembers{"schema_version", "theme", "telemetry", "typing_test",
                                                       "typing_speed"};
constexpr RecordShape kFile{"struct PreferencesFile", "struct PreferencesFile with 5 elements", kFileMembers, 1,
                            0x1u};

nlohmann::ordered_json consent_json(const TelemetryConsent& consent) {
  return {{"crash_reports", consent.crash_reports}, {"usage_telemetry", consent.usage_telemetry}};
}

}  // namespace

// The argument must be one of the three named themes, since the array is indexed without a range
// check.
std::string_view theme_name(Theme theme) { return kThemes[static_cast<std::size_t>(theme)]; }

std::expected<Preferences, Error> read_preferences(const Value& value) {
  Preferences out;
  auto done = read_record(value, kPreferences, [&](std::size_t i, const Value& v) -> std::expected<void, Error> {
    switch (i) {
      case 0: return put(out.typing_test, read_typing_test(v));
      case 1: return put(out.typing_speed, read_typing_speed(v));
      case 2: return put(out.theme, read_theme(v));
      // Reached only for index 3, as `read_record` passes no index beyond the member list. The
      // same holds for the default case in `parse_preferences_file`.
      default: return put(out.telemetry, read_telemetry(v));
    }
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<KnownDevices, Error> read_known_devices(const Value& value) {
  KnownDevices out;
  // The index is ignored because the shape has a single member; adding a second one would need it.
  auto done = read_record(value, kKnown, [&](std::size_t, const Value& v) { return put(out.tallowmere, json::get_bool(v)); });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<DocSubscribeResponse, Error> read_doc_subscribe_response(const Value& value) {
  DocSubscribeResponse out;
  auto done = read_record(value, kSubscribe,
                          [&](std::size_t, const Value& v) { return put(out.subscription_id, json::get_string(v)); });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<Versioned<Preferences>, Error> read_preferences_document(const Value& value) {
  return read_versioned<Preferences>(value, read_preferences);
}

std::expected<Versioned<KnownDevices>, Error> read_known_devices_document(const Value& value) {
  return read_versioned<KnownDevices>(value, read_known_devices);
}

std::expected<Versioned<Preferences>, Error> parse_preferences_document(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return read_preferences_document(*value);
}

// Converts to `json::Value` first, so an already parsed document goes through the same checks as
// text.
std::expected<Versioned<Preferences>, Error> parse_preferences_document(const nlohmann::json& value) {
  return read_preferences_document(json::from_json(value));
}

std::expected<Versioned<KnownDevices>, Error> parse_known_devices(const nlohmann::json& value) {
  return read_known_devices_document(json::from_json(value));
}

std::expected<DocSubscribeResponse, Error> parse_doc_subscribe_response(const nlohmann::json& value) {
  return read_doc_subscribe_response(json::from_json(value));
}

// The file is flat, with `schema_version` beside the settings, unlike the versioned document that
// nests them under "value". The number is stored without being compared to anything.
std::expected<PreferencesFile, Error> parse_preferences_file(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  PreferencesFile out;
  auto done = read_record(*value, kFile, [&](std::size_t i, const Value& v) -> std::expected<void, Error> {
    switch (i) {
      case 0: return put(out.schema_version, json::get_u32(v));
      case 1: return put(out.theme, read_theme(v));
      case 2: return put(out.telemetry, read_telemetry(v));
      case 3: return put(out.typing_test, read_typing_test(v));
      default: return put(out.typing_speed, read_typing_speed(v));
    }
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

// A missing or unreadable file, bad JSON, or telemetry that is null all end in a
// default-constructed `CrashConsent`. The caller gets no error and cannot tell these cases apart.
CrashConsent crash_reports_allowed(const std::filesystem::path& settings_dir, FsOps& ops) {
  auto bytes = read_file(ops, settings_dir / "preferences.json");
  if (!bytes) return {};
  // Only an object is a preferences file; the reader refuses anything after it.
  const auto first = bytes->find_first_not_of(" \t\n\r");
  // `read_record` would also take the array form, so without this test [1, "dark",
  // {"crash_reports": true}] would count as a file that gives consent. An empty or blank file
  // stops here too.
  if (first == std::string::npos || (*bytes)[first] != '{') return {};
  // The whole file must read well: a bad theme, for example, also discards the consent stored next
  // to it.
  auto file = parse_preferences_file(*bytes);
  if (!file || !file->telemetry) return {};
  return {file->telemetry->crash_reports, file->telemetry->usage_telemetry};
}

nlohmann::ordered_json to_json(const Preferences& preferences) {
  // Made an array explicitly, because a default-constructed value would be written as null when
  // there are no results, and `read_history` refuses null.
  nlohmann::ordered_json history = nlohmann::ordered_json::array();
  for (const auto& r : preferences.typing_test.history) {
    // These keys have to match `kResultMembers` exactly: the reader skips a misspelt name and then
    // reports the real one as missing.
    history.push_back({{"finished_at_ms", r.finished_at_ms}, {"duration_s", r.duration_s},
                       {"average_wpm", r.average_wpm}, {"peak_wpm", r.peak_wpm},
                       {"accuracy_pct", r.accuracy_pct}, {"words", r.words},
                       {"misses", r.misses}, {"corrections", r.corrections}});
  }
  nlohmann::ordered_json out;
  out["typing_test"] = {{"duration_s", preferences.typing_test.duration_s},
                        {"history", std::move(history)},
                        {"chime", preferences.typing_test.chime}};
  out["typing_speed"] = {{"widget", preferences.typing_speed.widget},
                         {"menu_bar", preferences.typing_speed.menu_bar}};
  out["theme"] = theme_name(preferences.theme);
  // No choice is written as null, which `read_telemetry` turns back into an empty optional. The
  // explicit conversion gives both arms of the conditional the same type.
  out["telemetry"] = preferences.telemetry ? consent_json(*preferences.telemetry) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace platform::preferences

#pragma once
// Structured log events: level, target (module path) and named fields.
// The process installs one dispatcher at start-up; until then events go to standard error, with
// their secrets redacted like every other log line.

#include <charconv>
#include <concepts>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace platform::log {

enum class Level { Trace, Debug, Info, Warn, Error };

// A named value of an event. A text value is written in its quoted and escaped form (pipe="x");
// a verbatim value, such as a number made by `field`, stands as it is (attempt=2).
struct Field {
  std::string name;
  std::string value;
  bool verbatim = false;
};

// A field holding a number or a boolean, written as it stands.
template <class T>
  requires std::integral<T> || std::floating_point<T>
Field field(std::string name, T value) {
  if constexpr (std::same_as<T, bool>) {
    return Field{std::move(name), value ? "true" : "false", true};
  } else {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if constexpr (std::floating_point<T>) {
      // A whole float keeps its ".0" so that it reads as a float, as the debug form of one does.
      if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    }
    return Field{std::move(name), std::move(text), true};
  }
}

struct Event {
  Level level;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
};

// Receives every event that passes the installed check.
using Dispatcher = std::function<void(const Event&)>;
// Whether events of a level and target are wanted at all.
using EnabledCheck = std::function<bool(Level, std::string_view target)>;

// Installs the process's dispatcher (empty restores the default writer). Without a check every
// event reaches the dispatcher, which then decides itself what passes its filter.
void set_dispatcher(Dispatcher dispatcher, EnabledCheck enabled = {});

// Whether an event of this level and target would be delivered; lets callers skip building
// expensive fields.
bool enabled(Level level, std::string_view target);

void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields = {});
void emit(Level level, std::string_view target, std::string_view message,
          std::span<const Field> fields);

inline void trace(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  emit(Level::Trace, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  emit(Level::Warn, target, message, fields);
}
inline void info(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  emit(Level::Info, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  emit(Level::Debug, target, message, fields);
}
inline void error(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  emit(Level::Error, target, message, fields);
}

std::string_view level_name(Level level);  // "TRACE" .. "ERROR"
std::string_view level_name_lower(Level level);  // "trace" .. "error"

// The debug form of a text: in double quotes, with quotes, backslashes and control characters
// escaped.
std::string debug_quoted(std::string_view text);

// The text of an event as both outputs show it: the message, then " name=value" per field in
// the order given. A field named "message" replaces the message (one pair of surrounding quotes
// of its quoted form removed).
std::string event_text(const Event& event);

}  // namespace platform::log

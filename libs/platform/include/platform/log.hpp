#pragma once
// Structured log events: level, target (module path) and named fields.
// The process installs one dispatcher at start-up; until then events go to standard error.

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace platform::log {

enum class Level { Trace, Debug, Info, Warn, Error };

struct Field {
  std::string name;
  std::string value;
};

struct Event {
  Level level;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
};

// Receives every event; it decides itself what passes its filter.
using Dispatcher = std::function<void(const Event&)>;

// Installs the process's dispatcher (empty restores the default writer).
void set_dispatcher(Dispatcher dispatcher);

void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields = {});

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

}  // namespace platform::log

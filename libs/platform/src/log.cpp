#include "platform/log.hpp"

#include <cstdio>
#include <mutex>
#include <vector>

namespace platform::log {
namespace {

struct State {
  std::mutex mutex;
  Dispatcher dispatcher;
};

State& state() {
  static State s;
  return s;
}

void default_write(const Event& event) {
  if (event.level < Level::Info) return;
  std::string line;
  line += level_name(event.level);
  line += ' ';
  line += event.target;
  line += ": ";
  line += event.message;
  for (const auto& f : event.fields) {
    line += ' ';
    line += f.name;
    line += '=';
    line += f.value;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void set_dispatcher(Dispatcher dispatcher) {
  std::lock_guard lock(state().mutex);
  state().dispatcher = std::move(dispatcher);
}

void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields) {
  Event event{level, target, message, std::span<const Field>(fields.begin(), fields.size())};
  Dispatcher dispatcher;
  {
    std::lock_guard lock(state().mutex);
    dispatcher = state().dispatcher;
  }
  if (dispatcher) {
    dispatcher(event);
  } else {
    default_write(event);
  }
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

}  // namespace platform::log

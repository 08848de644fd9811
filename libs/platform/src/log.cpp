/*
 * Routes log events to an installed dispatcher, or to standard error when there is none. The
 * dispatcher and its optional filter are swapped as one immutable pair behind a mutex; each call
 * takes a shared copy and runs the callbacks after unlocking. Redaction belongs to the standard
 * error path only, so a dispatcher receives events as they were emitted.
 */
#include "platform/log.hpp"

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/log_redaction.hpp"

namespace platform::log {
namespace {

struct Installed {
  Dispatcher dispatcher;
  EnabledCheck enabled;
};

struct State {
  std::mutex mutex;
  std::shared_ptr<const Installed> installed;
};

State& state() {
  static State s;
  return s;
}

// The copy keeps the pair alive during a call even if it is replaced meanwhile. A dispatcher may
// therefore log or install another one without deadlock, and may still be running after its
// replacement.
std::shared_ptr<const Installed> current() {
  std::lock_guard lock(state().mutex);
  return state().installed;
}

void default_write(const Event& event) {
  if (event.level < Level::Info) return;
  std::string line;
  line += level_name(event.level);
  line += ' ';
  line += event.target;
  line += ": ";
  line += event_text(event);
  line = logs::redact_line(line);
  // Added after redaction, because an unclosed quoted secret is dropped up to the end of the text
  // and would take the newline along.
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void append_hex(std::string& out, unsigned value) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  out.append(buffer, result.ptr);
}

}  // namespace

void set_dispatcher(Dispatcher dispatcher, EnabledCheck enabled) {
  std::shared_ptr<const Installed> next;
  // An empty dispatcher restores the default output, and the filter passed with it is ignored.
  if (dispatcher) next = std::make_shared<const Installed>(Installed{std::move(dispatcher), std::move(enabled)});
  std::lock_guard lock(state().mutex);
  state().installed = std::move(next);
}

bool enabled(Level level, std::string_view target) {
  const auto installed = current();
  if (!installed) return level >= Level::Info;
  return !installed->enabled || installed->enabled(level, target);
}

void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields) {
  // The span points into the list's array, which lasts only until this call returns.
  emit(level, target, message, std::span<const Field>(fields.begin(), fields.size()));
}

void emit(Level level, std::string_view target, std::string_view message,
          std::span<const Field> fields) {
  const Event event{level, target, message, fields};
  const auto installed = current();
  if (!installed) {
    default_write(event);
    return;
  }
  if (installed->enabled && !installed->enabled(level, target)) return;
  installed->dispatcher(event);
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

std::string_view level_name_lower(Level level) {
  switch (level) {
    case Level::Trace: return "trace";
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
  }
  return "info";
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += "\\u{";
          append_hex(out, static_cast<unsigned char>(c));
          out += '}';
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string event_text(const Event& event) {
  std::string message(event.message);
  std::string fields;
  for (const Field& f : event.fields) {
    std::string value = f.verbatim ? f.value : debug_quoted(f.value);
    // A field with this name replaces the event's message, the last one winning. Its outer quotes
    // go, but escapes inside stay.
    if (f.name == "message") {
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      message = std::move(value);
      continue;
    }
    // Message \"start\" with a verbatim port of 80 and a quoted dir of /tmp reads: start port=80
    // dir=\"/tmp\".
    fields += ' ';
    fields += f.name;
    fields += '=';
    fields += value;
  }
  return message + fields;
}

}  // namespace platform::log

/*
 * Converts a crash Event into ordered JSON, where keys keep the order in which they are inserted.
 * to_json writes the top level and leaves frames, traces and maps to small helpers that each
 * return a finished value. Absent optionals and empty collections at the top level are left out
 * rather than written as null or as empty values.
 */
#include "platform/crash_event.hpp"

namespace platform::crash {
namespace {

using J = nlohmann::ordered_json;

template <class T>
void put(J& out, const char* key, const std::optional<T>& value) {
  // Tests whether a value is present, not what it is, so a contained false or 0 is still written.
  if (value) out[key] = *value;
}

template <class Map>
J map_json(const Map& map) {
  // Starting from an object makes an empty map come out as {}; a default J would be null.
  J out = J::object();
  for (const auto& [key, value] : map) out[key] = value;
  return out;
}

J frame_json(const Frame& frame) {
  // A frame with no fields set still becomes {}, so it keeps its place in the trace.
  J out = J::object();
  put(out, "function", frame.function);
  put(out, "module", frame.module);
  put(out, "package", frame.package);
  put(out, "symbol", frame.symbol);
  put(out, "filename", frame.filename);
  put(out, "abs_path", frame.abs_path);
  put(out, "instruction_addr", frame.instruction_addr);
  put(out, "lineno", frame.lineno);
  put(out, "colno", frame.colno);
  put(out, "context_line", frame.context_line);
  if (!frame.pre_context.empty()) out["pre_context"] = frame.pre_context;
  if (!frame.post_context.empty()) out["post_context"] = frame.post_context;
  if (!frame.vars.empty()) out["vars"] = map_json(frame.vars);
  return out;
}

J stacktrace_json(const Stacktrace& trace) {
  J frames = J::array();
  for (const auto& frame : trace.frames) frames.push_back(frame_json(frame));
  // A braced pair with a string first becomes an object, here {"frames": [...]}.
  return J{{"frames", std::move(frames)}};
}

void put_trace(J& out, const char* key, const std::optional<Stacktrace>& trace) {
  if (trace) out[key] = stacktrace_json(*trace);
}

}  // namespace

nlohmann::ordered_json to_json(const Event& event) {
  J out = J::object();
  // These four are written even when they are empty.
  out["event_id"] = event.event_id;
  out["timestamp"] = event.timestamp;
  out["level"] = event.level;
  out["platform"] = event.platform;
  put(out, "release", event.release);
  put(out, "environment", event.environment);
  put(out, "server_name", event.server_name);
  put(out, "culprit", event.culprit);
  put(out, "transaction", event.transaction);
  put(out, "message", event.message);
  put(out, "user", event.user);
  put(out, "request", event.request);
  put(out, "logentry", event.logentry);
  // Parentheses convert the list itself; braces could wrap it in a further array.
  if (!event.breadcrumbs.empty()) out["breadcrumbs"] = J(event.breadcrumbs);
  put_trace(out, "stacktrace", event.stacktrace);
  // The list sits one level down, as {"exception": {"values": [...]}}, in the event's order;
  // threads below have the same shape.
  if (!event.exceptions.empty()) {
    J values = J::array();
    for (const auto& exception : event.exceptions) {
      J e = J::object();
      e["type"] = exception.type;
      put(e, "value", exception.value);
      if (exception.mechanism) {
        J m = J::object();
        m["type"] = exception.mechanism->type;
        put(m, "handled", exception.mechanism->handled);
        put(m, "description", exception.mechanism->description);
        if (!exception.mechanism->data.empty()) m["data"] = map_json(exception.mechanism->data);
        e["mechanism"] = std::move(m);
      }
      put_trace(e, "stacktrace", exception.stacktrace);
      put_trace(e, "raw_stacktrace", exception.raw_stacktrace);
      values.push_back(std::move(e));
    }
    out["exception"] = J{{"values", std::move(values)}};
  }
  if (!event.threads.empty()) {
    J values = J::array();
    for (const auto& thread : event.threads) {
      J t = J::object();
      put(t, "id", thread.id);
      put(t, "name", thread.name);
      // Written for every thread, also when false, unlike the optional fields around it.
      t["crashed"] = thread.crashed;
      put_trace(t, "stacktrace", thread.stacktrace);
      put_trace(t, "raw_stacktrace", thread.raw_stacktrace);
      values.push_back(std::move(t));
    }
    out["threads"] = J{{"values", std::move(values)}};
  }
  if (!event.tags.empty()) out["tags"] = map_json(event.tags);
  if (!event.contexts.empty()) {
    J contexts = J::object();
    // Contexts are maps of maps, so each name gets its own object, even an empty one.
    for (const auto& [name, fields] : event.contexts) contexts[name] = map_json(fields);
    out["contexts"] = std::move(contexts);
  }
  if (!event.extra.empty()) out["extra"] = map_json(event.extra);
  if (!event.modules.empty()) out["modules"] = map_json(event.modules);
  return out;
}

}  // namespace platform::crash

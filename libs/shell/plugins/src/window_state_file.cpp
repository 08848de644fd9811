/*
 * Converts between the placement map and its JSON text, an object with one entry per window label.
 * Reading judges each entry by itself, so a bad one drops that window alone.
 */
#include <nlohmann/json.hpp>

#include "shell/plugins/window_state.hpp"

namespace shell::plugins {
namespace {

std::optional<WindowPlacement> read_placement(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  WindowPlacement p;
  auto integer = [&](const char* key, int& out, int min) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) return false;
    // Read wide and checked before narrowing: 3000000000 is refused here, while a direct cast to
    // int would change its value.
    auto v = it->get<long long>();
    if (v < min || v > 1'000'000) return false;
    out = static_cast<int>(v);
    return true;
  };
  auto flag = [&](const char* key, bool& out) {
    auto it = entry.find(key);
    if (it == entry.end()) return true;  // an absent mode keeps its default
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
  };
  // All four numbers are required. A width of 0 is refused, but an x of -1920 is valid, as on a
  // monitor left of the main one.
  if (!integer("width", p.width, 1) || !integer("height", p.height, 1) ||
      !integer("x", p.x, -1'000'000) || !integer("y", p.y, -1'000'000))
    return std::nullopt;
  if (!flag("maximized", p.maximized) || !flag("decorated", p.decorated) ||
      !flag("fullscreen", p.fullscreen))
    return std::nullopt;
  return p;
}

}  // namespace

WindowStates parse_window_states(std::string_view text) {
  WindowStates states;
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  // A syntax error gives a discarded value, not an exception, and ends here too.
  if (!parsed.is_object()) return states;
  for (const auto& [label, entry] : parsed.items())
    if (auto p = read_placement(entry)) states.emplace(label, *p);
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [label, p] : states) {
    // Keys keep this order and the map sorts the labels, so equal states give equal text.
    out[label] = {{"width", p.width},         {"height", p.height},
                  {"x", p.x},                 {"y", p.y},
                  {"maximized", p.maximized}, {"decorated", p.decorated},
                  {"fullscreen", p.fullscreen}};
  }
  return out.dump(2) + "\n";
}

}  // namespace shell::plugins

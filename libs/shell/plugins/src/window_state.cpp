/*
 * Restores window placements from a file and keeps them up to date. initialize loads the file into
 * states_, and each window gets its entry when it is created. A close request, a page's call and
 * the program's exit read placements back into states_ and write the whole map. A failed save on
 * close or exit is only logged, so it does not stop either.
 */
#include "shell/plugins/window_state.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/atomic_write.hpp"
#include "platform/log.hpp"
#include "shell/app.hpp"

namespace shell::plugins {
namespace {

constexpr std::string_view kTarget = "shell::window_state";

}  // namespace

WindowStatePlugin::WindowStatePlugin(std::filesystem::path folder, std::string file_name)
    : folder_(std::move(folder)), file_name_(std::move(file_name)) {}

std::expected<void, std::string> WindowStatePlugin::initialize(App&) {
  std::ifstream in(path(), std::ios::binary);
  if (!in) return {};  // nothing saved yet
  std::stringstream text;
  text << in.rdbuf();
  // Malformed text gives an empty map, so no placement is applied and start-up goes on.
  states_ = parse_window_states(text.str());
  return {};
}

void WindowStatePlugin::window_created(Window& window) {
  if (auto it = states_.find(window.label()); it != states_.end())
    window.apply_placement(it->second);
}

void WindowStatePlugin::window_event(Window& window, const WindowEvent& event) {
  if (event.kind != WindowEventKind::CloseRequested) return;
  if (auto saved = save(window); !saved)
    platform::log::warn(kTarget, "failed to save the window state", {{"error", saved.error()}});
}

void WindowStatePlugin::exiting(App& app) {
  if (auto saved = save_all(app); !saved)
    platform::log::warn(kTarget, "failed to save the window state", {{"error", saved.error()}});
}

void WindowStatePlugin::invoke(App& app, PluginCall call) {
  if (call.operation == "filename") {
    call.responder.resolve(file_name_);
  } else if (call.operation == "save_window_state") {
    auto saved = save_all(app);
    saved ? call.responder.resolve(nullptr) : call.responder.reject(saved.error());
  } else if (call.operation == "restore_state") {
    auto label = call.args.find("label");
    if (label == call.args.end() || !label->is_string()) {
      call.responder.reject(missing_key_text("restore_state", "label"));
      return;
    }
    Window* window = app.window(label->get<std::string>());
    auto it = states_.find(label->get<std::string>());
    // Applies what states_ holds now, without reading the file again. An unknown window or a label
    // with no entry changes nothing, and the call still resolves.
    if (window && it != states_.end()) window->apply_placement(it->second);
    call.responder.resolve(nullptr);
  } else {
    Plugin::invoke(app, std::move(call));
  }
}

std::expected<void, std::string> WindowStatePlugin::save(Window& window) {
  // Without a placement the earlier entry stays, and the file is written all the same.
  if (auto p = window.placement()) states_.insert_or_assign(window.label(), *p);
  return write();
}

// Entries of windows not open now are kept, so such a window still gets its place when it is next
// created.
std::expected<void, std::string> WindowStatePlugin::save_all(App& app) {
  for (const auto& label : app.window_labels())
    if (Window* w = app.window(label))
      if (auto p = w->placement()) states_.insert_or_assign(label, *p);
  return write();
}

std::expected<void, std::string> WindowStatePlugin::write() {
  std::error_code ec;
  // The error is not looked at here: a folder that could not be made shows as a failed write
  // below.
  std::filesystem::create_directories(folder_, ec);
  // A reader sees the old file or the new one, never a part of either.
  auto written = platform::write_atomically(path(), serialize_window_states(states_));
  if (!written) return std::unexpected(written.error().text());
  return {};
}

}  // namespace shell::plugins

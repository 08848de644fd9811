#pragma once
// "window": the operations a page performs on its own window. Only "start_dragging" is offered:
// it moves the calling window with the pointer, as a title bar would (pages of undecorated
// windows call it on a press in their drag region).

#include "shell/plugin.hpp"

namespace shell::plugins {

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  void invoke(App& app, PluginCall call) override;
};

}  // namespace shell::plugins

#pragma once
// System-wide shortcuts: each registered accelerator is grabbed on the X server's root window,
// so its presses reach this program whatever window has the focus.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/plugin.hpp"
#include "shell/plugins/accelerator.hpp"

namespace shell::plugins {

enum class ShortcutState { Pressed, Released };
using ShortcutHandler = std::function<void(ShortcutState)>;

// The refusals of the key-grab layer, as registrations answer them.
inline constexpr std::string_view kNoDisplayText =
    "system-wide shortcuts need an X11 display, and none could be opened";
inline constexpr std::string_view kTakenText =
    "the key combination is already grabbed by another application";
inline constexpr std::string_view kAlreadyRegisteredText =
    "the key combination is already registered by this program";

// One connection to the X server that holds this program's grabs and delivers their presses.
// All calls belong to one thread (the main thread); events are read by `dispatch`, which the
// plug-in runs whenever the connection has input.
class KeyGrabber {
 public:
  // `display` as in $DISPLAY; empty uses the environment's. Answers the reason on failure.
  static std::expected<std::unique_ptr<KeyGrabber>, std::string> open(std::string_view display = {});
  virtual ~KeyGrabber() = default;

  virtual std::expected<void, std::string> grab(const Accelerator& accelerator,
                                                ShortcutHandler handler) = 0;
  virtual void ungrab_all() = 0;
  virtual int connection_fd() const = 0;
  // Reads every queued event and runs the handlers. A key held down reports one press and one
  // release: the repeats the server generates meanwhile are dropped.
  virtual void dispatch() = 0;
};

class GlobalShortcutPlugin final : public Plugin {
 public:
  GlobalShortcutPlugin();
  ~GlobalShortcutPlugin() override;
  std::string_view name() const override { return "global-shortcut"; }
  std::expected<void, std::string> initialize(App& app) override;

  // Parses and grabs `accelerator`; `handler` then runs on the main thread for its presses and
  // releases. Main thread only (App::main_thread().call from elsewhere).
  std::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                     ShortcutHandler handler);
  std::expected<void, std::string> unregister_all();

 private:
  std::unique_ptr<KeyGrabber> grabber_;
  std::string unavailable_;  // why there is no grabber
  unsigned source_ = 0;
};

}  // namespace shell::plugins

/*
 * Connects a KeyGrabber to the GLib main loop: initialize opens it and watches its connection, and
 * arriving events lead to dispatch, which calls the handlers. If opening fails the plugin still
 * starts, and each well-formed registration is answered with the kept error.
 */
#include <glib-unix.h>

#include "platform/log.hpp"
#include "shell/app.hpp"
#include "shell/plugins/global_shortcut.hpp"

namespace shell::plugins {

GlobalShortcutPlugin::GlobalShortcutPlugin() = default;

GlobalShortcutPlugin::~GlobalShortcutPlugin() {
  // The watch holds a raw pointer to this plugin, so it must be removed before the plugin is gone.
  if (source_) g_source_remove(source_);
}

std::expected<void, std::string> GlobalShortcutPlugin::initialize(App&) {
  auto grabber = KeyGrabber::open();
  if (!grabber) {
    // Not fatal: the program runs without system-wide shortcuts and says so per registration.
    unavailable_ = grabber.error();
    platform::log::warn("shell::global_shortcut", "system-wide shortcuts are unavailable",
                        {{"error", unavailable_}});
    return {};
  }
  grabber_ = std::move(*grabber);
  source_ = g_unix_fd_add(
      grabber_->connection_fd(), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        static_cast<GlobalShortcutPlugin*>(data)->grabber_->dispatch();
        return G_SOURCE_CONTINUE;
      },
      this);
  return {};
}

std::expected<void, std::string> GlobalShortcutPlugin::register_shortcut(
    std::string_view accelerator, ShortcutHandler handler) {
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return std::unexpected(parsed.error());
  // The text is parsed first, so a malformed shortcut gets its own error even without a grabber.
  if (!grabber_) return std::unexpected(unavailable_.empty() ? std::string(kNoDisplayText) : unavailable_);
  auto grabbed = grabber_->grab(*parsed, std::move(handler));
  // Events that arrived during the round trip sit in Xlib's queue, not on the socket.
  grabber_->dispatch();
  return grabbed;
}

std::expected<void, std::string> GlobalShortcutPlugin::unregister_all() {
  if (grabber_) grabber_->ungrab_all();
  return {};
}

}  // namespace shell::plugins

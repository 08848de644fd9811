#pragma once
// Shared between the window and the application: the toolkit objects behind one window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/window.hpp"

namespace shell {

struct Window::Impl {
  App* app = nullptr;
  Window* self = nullptr;
  std::string label;
  std::string nonce;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool destroyed = false;
  bool shown_once = false;
  bool placed = false;  // the window has had a real placement on screen (or a restored one)
  // The last placement while neither maximized nor full screen, and the current modes.
  WindowPlacement normal;
  bool maximized = false;
  bool wants_maximized = false;  // the last request, or the state the window manager reported
  bool fullscreen = false;
  bool iconified = false;
};

// The options beyond size and title that a window takes before it is first shown: see-through
// (an RGBA visual, painted by the page alone), on every workspace, and the window-manager
// functions offered (no minimize or maximize where the window has none).
void apply_window_kind(GtkWindow* window, WebKitWebView* view, const WindowConfig& config);

}  // namespace shell

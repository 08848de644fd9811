#pragma once
// A native window holding one web view of the embedded user interface.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class App;

struct WindowConfig {
  std::string label;
  std::string title;
  std::string path = "/index.html";  // page of the embedded interface the window opens on
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool center = false;
  bool maximized = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool transparent = false;                // window and web view show what lies behind them
  bool visible_on_all_workspaces = false;
  bool minimizable = true;                 // as offered by the window manager
  bool maximizable = true;
};

// Physical pixels, as the fitting of a window to its monitor reasons in them.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Rect&) const = default;
};

// What the window-state file keeps of a window: its last normal placement (in the toolkit's
// logical units) and its modes. Visibility is deliberately not part of it.
struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowPlacement&) const = default;
};

enum class WindowEventKind { CloseRequested, Destroyed };

struct WindowEvent {
  WindowEventKind kind;
  bool close_prevented = false;
  void prevent_close() { close_prevented = true; }
};

using WindowResult = std::expected<void, std::string>;

// Every operation may be called from any thread; it runs on the main thread and the caller
// waits for it there.
class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const;

  WindowResult show();
  WindowResult hide();
  WindowResult unminimize();
  WindowResult focus();
  WindowResult maximize();
  WindowResult unmaximize();
  WindowResult close();  // as if the user asked: the close-request handlers run
  std::expected<bool, std::string> is_visible();
  std::expected<bool, std::string> is_maximized();
  std::expected<bool, std::string> is_minimized();

  std::expected<Rect, std::string> outer_rect();                       // position and frame size
  std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> inner_size();
  WindowResult set_inner_size(std::uint32_t width, std::uint32_t height);
  WindowResult set_outer_position(std::int32_t x, std::int32_t y);
  // Work area (the monitor minus panels) of the monitor the window is on, else the primary
  // monitor; none when there is no monitor at all.
  std::expected<std::optional<Rect>, std::string> monitor_work_area();

  // For saving; none while the window never had a placement of its own.
  std::optional<WindowPlacement> placement();
  void apply_placement(const WindowPlacement& placement);  // before the window is first shown

  // Runs a script in the page (fire and forget).
  void evaluate(std::string script);
  // The URL the view shows now.
  std::string url();

  GtkWindow* gtk_window() const;
  WebKitWebView* web_view() const;

  struct Impl;

 private:
  friend class App;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell

/*
 * Starts a pointer move of the calling window for its page: the operation and the window label are
 * checked first, then the GTK work runs on the main thread and its result settles the page's call.
 */
#include <gtk/gtk.h>

#include "shell/app.hpp"
#include "shell/plugins/window.hpp"

namespace shell::plugins {

void WindowPlugin::invoke(App& app, PluginCall call) {
  if (call.operation != "start_dragging") return Plugin::invoke(app, std::move(call));
  Window* window = app.window(call.window_label);
  if (!window) return call.responder.reject("window " + call.window_label + " no longer exists");
  // GTK belongs to the main thread; call brings the result back here for the answer.
  auto moved = app.main_thread().call([window]() -> std::expected<void, std::string> {
    GtkWindow* gtk = window->gtk_window();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk));
    // A widget has no GdkWindow until it is realized.
    if (!gdk) return std::unexpected(std::string("the window is not on screen"));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::unexpected(std::string("there is no pointer to drag with"));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The page's press is still held: the window manager takes the drag from here.
    gtk_window_begin_move_drag(gtk, 1, x, y, GDK_CURRENT_TIME);
    return {};
  });
  if (!moved) return call.responder.reject(moved.error());
  call.responder.resolve(nullptr);
}

}  // namespace shell::plugins

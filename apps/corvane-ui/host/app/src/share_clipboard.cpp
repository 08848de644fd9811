/*
 * Loads a PNG file and puts it on the desktop's clipboard, inside one main-thread call because GTK
 * must be used from there.
 */
#include "share_clipboard.hpp"

#include <gtk/gtk.h>

namespace host_app {

std::expected<void, std::string> copy_png_to_clipboard(shell::App& app, const std::filesystem::path& png) {
  return app.main_thread().call([&]() -> std::expected<void, std::string> {
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(png.c_str(), &error);
    if (!image) {
      // The text is copied before the `GError` that owns it is freed.
      std::string text = error ? error->message : "the card could not be read";
      if (error) g_error_free(error);
      return std::unexpected(std::move(text));
    }
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_image(clipboard, image);
    // Keeps the image available after the program ends, where a clipboard manager runs.
    gtk_clipboard_store(clipboard);
    // The clipboard took its own reference, so only ours ends.
    g_object_unref(image);
    return {};
  });
}

}  // namespace host_app

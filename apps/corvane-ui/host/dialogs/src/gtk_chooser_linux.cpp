/*
 * Shows a native GTK file dialog on the windows' thread while the requesting thread blocks for the
 * outcome. A posted task builds the dialog, and the response handler completes a promise that the
 * caller polls through its future. Ownership of the promise passes from the caller to the posted
 * task and then to the signal handler, which frees it and releases the dialog.
 */
#include "host_dialogs/gtk_chooser.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <memory>

#include "shell/window.hpp"

namespace host_dialogs {
namespace {

struct Pending {
  std::promise<Choice> answer;
};

GtkFileChooserAction action_of(DialogKind kind) {
  switch (kind) {
    case DialogKind::Save: return GTK_FILE_CHOOSER_ACTION_SAVE;
    case DialogKind::OpenFile: return GTK_FILE_CHOOSER_ACTION_OPEN;
    case DialogKind::Folder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

const char* accept_label(DialogKind kind) {
  switch (kind) {
    case DialogKind::Save: return "_Save";
    case DialogKind::OpenFile: return "_Open";
    case DialogKind::Folder: return "_Select";
  }
  return "_Open";
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Stays empty on cancel, and also when the accepted item has no local file name; both reach the
  // caller as "no choice" rather than as an error.
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  pending->answer.set_value(chosen);
  // Drops the reference that `show` received when it created the dialog.
  g_object_unref(dialog);
}

// On the windows' thread: builds and shows the dialog; its answer arrives through `pending`.
void show(shell::App& app, const DialogRequest& request, std::unique_ptr<Pending> pending) {
  // Stays null when no window has that label; the dialog then opens without a parent.
  GtkWindow* parent = nullptr;
  if (auto* window = app.window(request.window_label)) parent = window->gtk_window();
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), parent, action_of(request.kind), accept_label(request.kind), "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (request.kind == DialogKind::Save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  }
  if (!request.extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.empty() ? nullptr : request.filter_name.c_str());
    for (const auto& extension : request.extensions) {
      // Both letter cases: "IMAGE.HEX" is as much a hex file as "image.hex".
      std::string pattern = "*.";
      // A letter becomes a two-case class and other characters stay as they are: "hex" gives
      // "*.[hH][eE][xX]" and "mp3" gives "*.[mM][pP]3".
      for (char c : extension) {
        const auto lower = static_cast<char>(g_ascii_tolower(c));
        const auto upper = static_cast<char>(g_ascii_toupper(c));
        if (lower == upper) pattern += c;
        else pattern += std::string("[") + lower + upper + "]";
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter's floating reference
  }
  // From here the raw pointer belongs to `on_response`, which takes it back into a unique_ptr.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

Chooser gtk_chooser(shell::App& app) {
  return [&app](const DialogRequest& request) -> Choice {
    // The dialog is built by a task posted to this very thread, so waiting here would keep that
    // task from ever running.
    if (app.main_thread().is_current()) return std::unexpected(std::string("a file dialog cannot wait on the windows' thread"));
    auto pending = std::make_unique<Pending>();
    auto answer = pending->answer.get_future();
    // The request is copied because the caller may have stopped waiting before the task runs. The
    // shared_ptr keeps the closure copyable, which a unique_ptr capture would not; moving the
    // promise out of it leaves the future attached to the same answer.
    app.main_thread().post([&app, request, p = std::shared_ptr<Pending>(pending.release())]() mutable {
      show(app, request, std::make_unique<Pending>(std::move(*p)));
    });
    // The dialog may outlive the program's wish to end: stop waiting then.
    while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (app.exit_requested()) return std::unexpected(std::string("the program is closing"));
    }
    return answer.get();
  };
}

}  // namespace host_dialogs

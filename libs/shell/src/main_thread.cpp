#include "shell/main_thread.hpp"

#include <glib.h>

namespace shell {

MainThread::MainThread(GMainContext* context)
    : context_(context), owner_(std::this_thread::get_id()) {}

void MainThread::post(std::function<void()> task) const {
  if (is_current()) {
    task();
    return;
  }
  enqueue(std::move(task));
}

void MainThread::enqueue(std::function<void()> task) const {
  auto* boxed = new std::function<void()>(std::move(task));
  // g_main_context_invoke would run inline when the caller happens to own the context; an idle
  // source keeps the order of posted work and always hands it to the loop's thread.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

}  // namespace shell

// The floor of the host's start-up: one GTK window with one web view that serves the embedded
// files over the same scheme with the same policy, and nothing else (no bridge, plug-ins,
// settings or logging). Prints {"first_paint": <epoch ms>} when the page first paints.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "manifest/embedded.hpp"
#include "manifest/request.hpp"

namespace {

// Runs in the page, where `buffered: true` also delivers paint entries recorded before the
// observer existed. `timeOrigin` is the epoch time at which navigation began and `startTime`
// counts from it, so their sum is an epoch time: 1000000 + 250.5 gives 1000250.5. The handler name
// `floor` must match the one registered in `main`.
constexpr const char* kPaintReporter = R"JS(
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) {
    if (entry.name !== 'first-contentful-paint') continue;
    window.webkit.messageHandlers.floor.postMessage(performance.timeOrigin + entry.startTime);
  }
}).observe({type: 'paint', buffered: true});
)JS";

// Handed to `serve` as a raw pointer, so it has to outlive the web context's use of the scheme;
// `main` owns it.
struct Floor {
  manifest::GeneratedContext context;
  manifest::NonceSource nonces = manifest::system_nonce_source();
};

// Answers one request for the scheme. Both paths finish the request, since a request left
// unfinished would keep its load waiting.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* floor = static_cast<Floor*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  auto path = uri.substr(uri.find("://") + 3);
  path = path.substr(path.find('/') == std::string::npos ? path.size() : path.find('/'));
  auto served = manifest::serve_asset(*floor->context.assets, floor->context.config.csp, path,
                                      floor->nonces);
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // WebKit reads the stream after this function has returned, so the body moves to the heap. The
  // GBytes points into that string without copying and deletes it when its last reference goes.
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, served->mime_type.c_str());
  if (served->csp) {
    // The response takes ownership of the headers, which is why they are not released below.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", served->csp->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // `nonces` is left to its default initializer. No destroy callback is registered for this object
  // below; the unique_ptr frees it when `main` returns.
  auto floor = std::make_unique<Floor>(Floor{manifest::embedded::build_context()});

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "corvane", serve, floor.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "corvane");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "corvane");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  g_signal_connect(content, "script-message-received::floor",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                     JSCValue* value = webkit_javascript_result_get_js_value(result);
                     std::printf("{\"first_paint\":%.3f}\n", jsc_value_to_double(value));
                     // The process keeps running after the paint, so without the flush a piped
                     // reader could wait for the line until exit.
                     std::fflush(stdout);
                   }),
                   nullptr);
  // Injected at document start so that the observer is set up ahead of the page's own scripts, and
  // in the top frame only so that subframes report nothing.
  WebKitUserScript* script = webkit_user_script_new(
      kPaintReporter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // Both properties can be set only at construction, hence `g_object_new`.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "startup floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Closing the window is what ends `gtk_main`; reporting the paint does not.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, "corvane://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

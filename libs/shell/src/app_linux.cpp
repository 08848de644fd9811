/*
 * Runs the program's windows on GTK and WebKitGTK. Builder::build starts the plug-ins, sets up the
 * web context and opens the configured windows, and App::run then turns the main loop until exit
 * is called. Requests under the app's own scheme are answered from the asset provider. Page
 * messages go through the bridge reader to route, which passes them to a plug-in or the command
 * handler, and the answer returns by way of the main thread. The window map is shared under
 * windows_mutex_, while toolkit calls are kept on the main thread.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <array>
#include <csignal>
#include <span>

#include "platform/install_id.hpp"
#include "platform/log.hpp"
#include "shell/app.hpp"
#include "navigation_policy.hpp"
#include "window_impl.hpp"

namespace shell {

// Toolkit state of the App, with the signal callbacks. The callbacks receive a Window::Impl as
// their data, so that object has to live as long as its widgets can emit.
struct App::Internals {
  WebKitWebContext* web_context = nullptr;
  JSCContext* replies = nullptr;  // values handed back to pages are made here
  // GLib source ids made in run. ~App removes them because their callback holds the App's address.
  std::vector<guint> signal_sources;
  // Keeps on_destroy from calling plug-ins and handlers while ~App destroys the widgets.
  bool tearing_down = false;

  void route(App& app, Window& window, BridgeInvoke message, Responder responder);

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
};

namespace {

constexpr std::string_view kTarget = "shell";

// Writes 16 random bytes as 32 hex digits, high half first, so 0x3f becomes "3f". Each window has
// its own value, given both to its bridge script and to the reader of its messages.
std::string random_nonce() {
  std::array<std::uint8_t, 16> bytes;
  platform::system_random(bytes);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& r) {
  // This heap copy of the shared_ptr keeps the body alive while WebKit reads from it, without
  // copying the text. GBytes deletes it together with its last reference.
  auto* keep = new std::shared_ptr<const std::string>(r.body);
  const std::string& body = **keep;
  GBytes* bytes = g_bytes_new_with_free_func(
      body.data(), body.size(),
      [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, keep);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), r.reason.c_str());
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : r.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The response takes ownership of the headers, so they are not freed here, unlike the three
  // objects released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Only the top frame gets the script, so embedded frames do not see the nonce in the bridge
// script. The manager keeps its own reference, hence the unref.
void add_top_frame_script(WebKitUserContentManager* content, const std::string& source,
                          WebKitUserScriptInjectionTime when) {
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& config = static_cast<App*>(data)->config();
  // Stands in when no asset provider is configured, so that the request still gets a response.
  static const MapAssetProvider empty;
  const AssetProvider& assets = config.assets ? *config.assets : empty;
  finish_scheme_request(request, serve_asset(assets, webkit_uri_scheme_request_get_uri(request),
                                             config.origin, config.csp));
}

}  // namespace

// Decides who answers a page message. A command that parses as an operation key needs a capability
// and goes to the built-in event and app operations or to a plug-in; any other goes to the command
// handler. A new branch must answer the responder or pass it on, since the page is waiting for it.
void App::Internals::route(App& app, Window& window, BridgeInvoke message, Responder responder) {
  if (auto key = parse_operation_key(message.command)) {
    CapabilityRequest request{message.command, window.label(), window.label(), true};
    // With no capabilities configured the result is empty, so every plug-in operation is refused.
    auto scopes = app.config_.capabilities ? app.config_.capabilities->admit(request)
                                           : std::optional<CapabilityScopes>{};
    if (!scopes) {
      responder.reject(not_allowed_by_acl(message.command));
      return;
    }
    if (key->plugin == "event") {
      // Listeners live in the page; the host sends every event to every window of its own pages.
      if (key->operation != "listen" && key->operation != "unlisten") {
        responder.reject(command_not_found(message.command));
      } else if (!message.args.contains("event") || !message.args["event"].is_string()) {
        responder.reject(missing_key_text(key->operation, "event"));
      } else {
        // Nothing is recorded on this side; the null result only confirms a well-formed request.
        responder.resolve(nullptr);
      }
      return;
    }
    if (key->plugin == "app") {
      const auto& id = app.config_.identity;
      if (key->operation == "version") return responder.resolve(id.version);
      if (key->operation == "name") return responder.resolve(id.name);
      if (key->operation == "identifier") return responder.resolve(id.identifier);
      return responder.reject(command_not_found(message.command));
    }
    // Looked up after admission, so a refused page is not told whether the plug-in exists.
    Plugin* plugin = app.plugin(key->plugin);
    if (!plugin) {
      responder.reject("plugin " + key->plugin + " not found");
      return;
    }
    // Arguments, scopes and responder move into the call, so from here on answering is the
    // plug-in's task.
    plugin->invoke(app, PluginCall{key->operation, std::move(message.args), window.label(),
                                   std::move(*scopes), std::move(responder)});
    return;
  }
  // The responder now lives in call, which is why the refusal below goes through it. A handler
  // that returns false must leave it there unanswered.
  CommandCall call{message.command, std::move(message.args), window.label(), std::move(responder)};
  if (!app.command_handler_ || !app.command_handler_(call))
    call.responder.reject(command_not_found(call.command));
}

// Returning TRUE ends the signal's handling here, also for a message that is only logged and
// ignored.
gboolean App::Internals::on_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
  auto& w = *static_cast<Window::Impl*>(data);
  App& app = *w.app;
  char* json = jsc_value_to_json(value, 0);
  // This is null before the view has an address; the reader is then given empty text.
  const char* uri = webkit_web_view_get_uri(w.view);
  BridgeReceiver receiver{w.label, uri ? uri : "", w.nonce, std::span(app.config_.known_labels),
                          &app.config_.origin};
  auto message = read_bridge_message(json ? json : "", receiver);
  g_free(json);
  if (!message) {
    platform::log::warn(kTarget, "ignored a page message",
                        {{"window", w.label}, {"reason", message.error()}});
    return TRUE;
  }
  // The answer may come after this callback has returned, so the reply needs a reference of its
  // own. The posted task drops it once the value is delivered.
  webkit_script_message_reply_ref(reply);
  Responder responder([&app, reply](Answer a) {
    // An answer can be given on another thread, but the WebKit and JSC objects belong to the main
    // one, so the work is posted there.
    app.main_thread_.post([&app, reply, a = std::move(a)] {
      auto text = reply_text(a.ok, a.value, a.error);
      JSCValue* result = jsc_value_new_string(app.internals_->replies, text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
    });
  });
  app.internals_->route(app, *w.self, std::move(*message), std::move(responder));
  return TRUE;
}

// Plug-ins and then the handler see the same event object, so a close_prevented set by one is
// still there at the end. TRUE stops GTK from destroying the window; FALSE lets it go on, which
// leads to on_destroy.
gboolean App::Internals::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& w = *static_cast<Window::Impl*>(data);
  WindowEvent event{WindowEventKind::CloseRequested};
  for (auto& p : w.app->plugins_) p->window_event(*w.self, event);
  if (w.app->window_event_handler_) w.app->window_event_handler_(*w.app, *w.self, event);
  return event.close_prevented;
}

void App::Internals::on_destroy(GtkWidget*, gpointer data) {
  auto& w = *static_cast<Window::Impl*>(data);
  // GTK can emit destroy more than once for a widget, and the events below must go out once.
  if (w.destroyed) return;
  // Set before the events go out, so that a plug-in looking the label up during them already gets
  // null.
  w.destroyed = true;
  App& app = *w.app;
  if (app.internals_->tearing_down) return;
  WindowEvent event{WindowEventKind::Destroyed};
  for (auto& p : app.plugins_) p->window_event(*w.self, event);
  if (app.window_event_handler_) app.window_event_handler_(app, *w.self, event);
  if (w.label == app.config_.exit_with_window) app.exit(0);
}

gboolean App::Internals::on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto& w = *static_cast<Window::Impl*>(data);
  // Only a normal placement is worth restoring; maximized and full-screen sizes are not.
  if (w.maximized || w.fullscreen || w.iconified || gtk_window_is_maximized(GTK_WINDOW(widget)))
    return FALSE;
  // Tells a measured placement from the configured one that create_window filled in. Because of
  // the return above, an 800 by 600 window that gets maximized keeps 800 by 600 here.
  w.placed = true;
  gtk_window_get_position(w.window, &w.normal.x, &w.normal.y);
  gtk_window_get_size(w.window, &w.normal.width, &w.normal.height);
  // FALSE lets GTK's own handler run, which it needs to lay out the contents at the new size.
  return FALSE;
}

gboolean App::Internals::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& w = *static_cast<Window::Impl*>(data);
  auto state = event->new_window_state;
  w.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  // Follows only real changes of the maximized bit. Early events about other states can arrive
  // while the bit is still unset, and the wish stored at creation has to survive them.
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) w.wants_maximized = w.maximized;
  w.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  w.iconified = state & GDK_WINDOW_STATE_ICONIFIED;
  // A window that opened maximized still has a state worth keeping: its modes and the size it
  // was given for when it is restored.
  if (w.maximized || w.fullscreen) w.placed = true;
  return FALSE;
}

App::App(AppConfig config)
    : config_(std::move(config)), internals_(std::make_unique<Internals>()) {}

// The flag comes first so that on_destroy stays quiet. Widgets go before the web context they use,
// and a window closed earlier has no widget left to destroy.
App::~App() {
  internals_->tearing_down = true;
  for (guint id : internals_->signal_sources) g_source_remove(id);
  for (auto& [label, window] : windows_) {
    if (!window->impl_->destroyed) gtk_widget_destroy(GTK_WIDGET(window->impl_->window));
  }
  if (internals_->replies) g_object_unref(internals_->replies);
  if (internals_->web_context) g_object_unref(internals_->web_context);
}

// A closed window remains in the map but counts as missing, which frees its label for a new
// window.
Window* App::window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->impl_->destroyed) return nullptr;
  return it->second.get();
}

std::vector<std::string> App::window_labels() {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::string> labels;
  for (auto& [label, window] : windows_)
    if (!window->impl_->destroyed) labels.push_back(label);
  return labels;
}

Plugin* App::plugin(std::string_view name) {
  // If two plug-ins share a name, the one added first is found.
  for (auto& p : plugins_)
    if (p->name() == name) return p.get();
  return nullptr;
}

// Runs on the main thread and hands back the lambda's result, so wc can be captured by reference.
std::expected<Window*, std::string> App::create_window(const WindowConfig& wc) {
  return main_thread_.call([this, &wc]() -> std::expected<Window*, std::string> {
    {
      std::lock_guard lock(windows_mutex_);
      auto it = windows_.find(wc.label);
      if (it != windows_.end() && !it->second->impl_->destroyed)
        return std::unexpected("a window labelled " + wc.label + " already exists");
    }
    auto impl = std::make_unique<Window::Impl>();
    Window::Impl& d = *impl;
    d.app = this;
    d.label = wc.label;
    d.nonce = random_nonce();
    d.normal = WindowPlacement{0, 0, wc.width, wc.height, false, wc.decorations, false};

    d.content = webkit_user_content_manager_new();
    // Handler and scripts are in place before the view is made, so the first page already finds
    // the bridge. The null name selects the page's own script world.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        d.content, std::string(kBridgeChannel).c_str(), nullptr);
    add_top_frame_script(d.content, bridge_script(d.label, d.nonce, config_.origin),
                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    // These run at document end, after the bridge script, which is injected at document start.
    for (const auto& extra : config_.extra_page_scripts)
      add_top_frame_script(d.content, extra, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);

    // Context and content manager can only be given at construction, hence g_object_new with
    // properties.
    d.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                          internals_->web_context, "user-content-manager",
                                          d.content, nullptr));
    install_navigation_policy(d);
    d.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(d.window, wc.title.c_str());
    gtk_window_set_default_size(d.window, wc.width, wc.height);
    gtk_window_set_resizable(d.window, wc.resizable);
    gtk_window_set_decorated(d.window, wc.decorations);
    gtk_window_set_keep_above(d.window, wc.always_on_top);
    gtk_window_set_skip_taskbar_hint(d.window, wc.skip_taskbar);
    if (wc.center) gtk_window_set_position(d.window, GTK_WIN_POS_CENTER);
    if (wc.maximized) gtk_window_maximize(d.window);
    d.wants_maximized = wc.maximized;
    apply_window_kind(d.window, d.view, wc);
    // The limit is set on the view, as GTK does not shrink a window below what its child asks for.
    // One side is enough: 400 by 0 limits the width alone.
    if (wc.min_width > 0 || wc.min_height > 0)
      gtk_widget_set_size_request(GTK_WIDGET(d.view), wc.min_width, wc.min_height);
    gtk_container_add(GTK_CONTAINER(d.window), GTK_WIDGET(d.view));
    // The view is shown already here, so showing the window later, whenever that is, displays
    // both.
    gtk_widget_show(GTK_WIDGET(d.view));

    Window* window = new Window(std::move(impl));
    // The callbacks receive only the Impl and pass *self on to plug-ins and handlers, so this must
    // be set before the signals are connected.
    d.self = window;
    {
      std::lock_guard lock(windows_mutex_);
      // A destroyed window of the same label stays alive (callers may hold it) under a new key.
      if (auto it = windows_.find(wc.label); it != windows_.end()) {
        // Only the owning pointer moves, so the Window keeps its address. The new window's nonce
        // keeps the keys apart when a label such as "main" is reused several times.
        auto old = std::move(it->second);
        windows_.erase(it);
        windows_.emplace(wc.label + "\x01" + d.nonce, std::move(old));
      }
      windows_.emplace(wc.label, std::unique_ptr<Window>(window));
    }

    // The part after the double colon is the script channel and has to match the name registered
    // above, or the page's messages would not arrive.
    g_signal_connect(d.content, "script-message-with-reply-received::corvane",
                     G_CALLBACK(Internals::on_message), &d);
    g_signal_connect(d.window, "delete-event", G_CALLBACK(Internals::on_delete), &d);
    g_signal_connect(d.window, "destroy", G_CALLBACK(Internals::on_destroy), &d);
    g_signal_connect(d.window, "configure-event", G_CALLBACK(Internals::on_configure), &d);
    g_signal_connect(d.window, "window-state-event", G_CALLBACK(Internals::on_state), &d);

    // Called without windows_mutex_ held, so a plug-in may use window() or window_labels(), which
    // take it. The window is already in the map, and its page has not begun to load.
    for (auto& p : plugins_) p->window_created(*window);
    auto url = config_.origin.origin() + wc.path;
    webkit_web_view_load_uri(d.view, url.c_str());
    // A window configured as hidden has still begun loading its page, so it can be shown later
    // with its contents.
    if (wc.visible) {
      d.shown_once = true;
      gtk_widget_show(GTK_WIDGET(d.window));
    }
    return window;
  });
}

void App::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  // The script text is made in the calling thread, so the payload need not outlive the call.
  main_thread_.post([this, script = event_script(event, payload)] {
    // Windows are picked under the lock, but the scripts run after it is released, so nothing they
    // set off meets a held lock.
    std::vector<Window*> targets;
    {
      std::lock_guard lock(windows_mutex_);
      for (auto& [label, window] : windows_)
        if (!window->impl_->destroyed) targets.push_back(window.get());
    }
    // A window whose current address has another origin is skipped.
    for (Window* w : targets)
      if (url_origin(w->url()) == config_.origin.origin()) w->evaluate(script);
  });
}

void App::exit(int code) {
  // Only the first request counts: exit(0) after exit(3) leaves the code at 3.
  if (exit_requested_.exchange(true)) return;
  exit_code_ = code;
  main_thread_.post([this] {
    // Before run there is no loop to quit; run then sees the request and returns the code at once.
    if (!loop_running_ || exiting_) return;
    exiting_ = true;
    // Plug-ins are told while the loop is still running, and exiting_ keeps this from happening
    // twice.
    for (auto& p : plugins_) p->exiting(*this);
    gtk_main_quit();
  });
}

int App::run() {
  if (exit_requested_) return exit_code_;
  // GLib calls these from the main loop and not inside the signal handler, so they can use exit
  // like ordinary code. Staying installed also keeps the stored ids valid for ~App to remove.
  for (int signal : {SIGTERM, SIGINT}) {
    internals_->signal_sources.push_back(g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          static_cast<App*>(data)->exit(0);
          return G_SOURCE_CONTINUE;
        },
        this));
  }
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  return exit_code_;
}

Builder::Builder(AppConfig config) : config_(std::move(config)) {}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_event_handler_ = std::move(handler);
  return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}

// Later steps rely on the order: display, plug-ins, web context, windows, setup hook. On failure
// the unique_ptr destroys the half-built App. The stored parts are moved out, so a Builder serves
// for one build.
std::expected<std::unique_ptr<App>, std::string> Builder::build() {
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected("cannot open a display: the windowing toolkit could not start");
  // Every window is realised later, so they all carry the identity as their WM_CLASS class:
  // the desktop and the service's focus watcher know this program by it.
  if (!config_.identity.identifier.empty())
    gdk_set_program_class(config_.identity.identifier.c_str());
  std::unique_ptr<App> app(new App(std::move(config_)));
  app->plugins_ = std::move(plugins_);
  app->window_event_handler_ = std::move(window_event_handler_);
  app->command_handler_ = std::move(command_handler_);

  for (auto& p : app->plugins_) {
    if (auto started = p->initialize(*app); !started)
      return std::unexpected("plug-in " + std::string(p->name()) + ": " + started.error());
    // A plug-in can end the start-up by requesting exit. The App is then returned without windows,
    // and run hands back the exit code immediately.
    if (app->exit_requested()) return app;
  }

  // Without a data directory, site data such as cookies and storage lives in memory only and is
  // gone after the run.
  WebKitWebsiteDataManager* data =
      app->config_.data_dir.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", app->config_.data_dir.c_str(),
                                            "base-cache-directory",
                                            (app->config_.data_dir + "/cache").c_str(), nullptr);
  app->internals_->web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  app->internals_->replies = jsc_context_new();
  const auto& scheme = app->config_.origin.scheme;
  // Must come before the first window, whose page address uses this scheme. The raw pointer stays
  // right when the unique_ptr is returned, as the App itself does not move.
  webkit_web_context_register_uri_scheme(app->internals_->web_context, scheme.c_str(),
                                         on_scheme_request, app.get(), nullptr);
  WebKitSecurityManager* security =
      webkit_web_context_get_security_manager(app->internals_->web_context);
  // Keeps WebKit from treating the app's own pages as insecure content; the next call allows the
  // scheme in CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  for (const auto& wc : app->config_.windows) {
    // One failing window fails the whole build, and those already opened are destroyed with the
    // App.
    if (auto w = app->create_window(wc); !w) return std::unexpected(w.error());
  }
  // Runs last, so the hook finds the plug-ins started and the configured windows in the map.
  if (setup_) {
    if (auto done = setup_(*app); !done) return std::unexpected(done.error());
  }
  return app;
}

}  // namespace shell

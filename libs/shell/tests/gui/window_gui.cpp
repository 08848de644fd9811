// Real windows: the embedded page over the custom scheme, the bridge both ways, the policy
// header, the capability check, foreign pages, and the window-state file.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/app.hpp"
#include "shell/plugins/window_state.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;

// The policy in test_config tells the two scripts apart: 'self' admits /app.js but not the inline
// script, so window.inlineRan stays unset. The module type is also what lets /app.js use await at
// its top level.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>shell test</title>
<script>window.inlineRan = true;</script>
<script type="module" src="/app.js"></script></head>
<body style="background:#203040;color:#fff;font:32px sans-serif">Corvane shell test page</body></html>)";

// The probes leave their outcomes in `results`, which the last line hands to C++ in one call.
// `failure` turns a rejection into a plain value, so an expected refusal does not end the module
// before it reports. The listener is registered before emit_me runs, since an event sent earlier
// would find nobody to receive it and `arrived` would stay pending.
constexpr const char* kScript = R"(
const host = window.__CORVANE_HOST__;
const results = {label: host.windowLabel, frozen: Object.isFrozen(host)};
const failure = (p) => p.then(() => 'resolved', (e) => e);
results.os = await host.invoke('host_os');
results.notFound = await failure(host.invoke('Host_os'));
results.acl = await failure(host.invoke('plugin:window|set_size', {width: 1}));
results.missingPlugin = await failure(host.invoke('plugin:nobody|op'));
results.ignored = await failure(host.invoke('host_os', [1]));
results.version = await host.invoke('plugin:app|version');
results.appExit = await failure(host.invoke('plugin:app|exit'));
results.echo = await host.invoke('plugin:test|echo', {a: [1, 'two'], q: '\u2028"'});
let delivered;
const arrived = new Promise((resolve) => { delivered = resolve; });
const unlisten = await host.listen('test://ping', (e) => delivered(e));
await host.invoke('emit_me');
results.event = await arrived;
unlisten();
results.inlineRan = window.inlineRan === true;
await host.invoke('report', results);
)";

class AllowListed final : public CapabilityCheck {
 public:
  std::optional<CapabilityScopes> admit(const CapabilityRequest& r) const override {
    // Comes before the key list, so even a listed key is refused when the page is not local.
    if (!r.local_page) return std::nullopt;
    // The list includes a plugin that is not installed and an operation that does not exist. Once
    // admitted, those calls fail in the dispatch behind this check, which lets the test tell "not
    // found" from "not allowed by ACL". set_size is absent and shows the latter.
    for (std::string_view key : {"plugin:event|listen", "plugin:event|unlisten", "plugin:test|echo",
                                 "plugin:nobody|op", "plugin:app|version", "plugin:app|exit"})
      if (r.key == key) return CapabilityScopes{};
    if (r.key == "plugin:opener|open_url") return CapabilityScopes{{nlohmann::json{{"url", "https://*"}}}, {}};
    return std::nullopt;
  }
};

// Records what it is asked to open, with the scope it was given.
class RecordingOpener final : public Plugin {
 public:
  std::vector<std::string> opened;
  std::string_view name() const override { return "opener"; }
  void invoke(App&, PluginCall call) override {
    // An entry reads operation, URL, scope, with the scope as JSON text. at(0) throws when the
    // call carries no allow scope, so this relies on AllowListed giving one for open_url.
    opened.push_back(call.operation + " " + call.args.value("url", "") + " " + call.scopes.allow.at(0).dump());
    call.responder.resolve(nullptr);
  }
};

class EchoPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "test"; }
  void invoke(App&, PluginCall call) override { call.responder.resolve(call.args); }
};

// A timeout is not reported, so a test that depends on the condition has to check it again
// afterwards. An iteration blocks until a source is ready instead of spinning.
void pump_until(const std::function<bool()>& done, int limit_ms = 30000) {
  gint64 deadline = g_get_monotonic_time() + gint64{limit_ms} * 1000;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
}

std::string artifacts_dir() {
  const char* dir = std::getenv("CORVANE_ARTIFACTS");
  std::string out = dir ? dir : "/tmp";
  fs::create_directories(out);
  return out;
}

void save_snapshot(WebKitWebView* view, const std::string& path) {
  // `done` and `job` live in this frame while the snapshot is taken asynchronously, hence the wait
  // at the end: the callback reaches both through pointers.
  bool done = false;
  struct Job {
    std::string path;
    bool* done;
  } job{path, &done};
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* j = static_cast<Job*>(data);
        if (cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          cairo_surface_write_to_png(surface, j->path.c_str());
          cairo_surface_destroy(surface);
        }
        *j->done = true;
      },
      &job);
  pump_until([&] { return done; });
}

// Runs a script in the view and answers its result as JSON text.
std::string evaluate(WebKitWebView* view, const std::string& script) {
  std::string out;
  bool done = false;
  struct Job {
    std::string* out;
    bool* done;
  } job{&out, &done};
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* j = static_cast<Job*>(data);
        GError* error = nullptr;
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                     result, &error)) {
          // A string keeps its quotes in JSON, so the script value 'yes' comes back as "\"yes\"".
          // A null here, as for undefined, is spelled out as text.
          char* json = jsc_value_to_json(v, 0);
          *j->out = json ? json : "undefined";
          g_free(json);
          g_object_unref(v);
        } else {
          *j->out = std::string("error: ") + (error ? error->message : "?");
          if (error) g_error_free(error);
        }
        *j->done = true;
      },
      &job);
  pump_until([&] { return done; });
  return out;
}

AppConfig test_config() {
  auto files = std::make_shared<MapAssetProvider>();
  files->add("/index.html", "text/html", kPage).add("/app.js", "text/javascript", kScript);
  AppConfig config;
  config.assets = files;
  config.csp = "default-src 'self'; script-src 'self'";
  config.capabilities = std::make_shared<AllowListed>();
  // The label is the key for app.window("main"), for the page's windowLabel and for the saved
  // window state. The size differs from the 640 by 480 in the state file, so a restored size can
  // be told from this one.
  config.windows.push_back(WindowConfig{.label = "main", .title = "Corvane", .width = 800, .height = 600});
  config.exit_with_window = "";
  config.identity = {"Quillmoor Corvane", "1.0.1", "com.pembertal.corvane"};
  return config;
}

TEST(ShellWindow, ThePageTalksToTheHostAndForeignPagesAreIgnored) {
  nlohmann::json report;
  std::vector<std::string> commands;
  // The handler captures this by reference because the App exists only after build(). It is filled
  // in before the test turns the loop and waits for the page's report.
  App* app_ptr = nullptr;
  Builder builder(test_config());
  auto recording = std::make_unique<RecordingOpener>();
  // Taken before the unique_ptr moves into the builder. The plugin object itself stays where it
  // is, so its record can be read later.
  RecordingOpener& opener = *recording;
  builder.plugin(std::make_unique<EchoPlugin>())
      .plugin(std::move(recording))
      .invoke_handler([&](CommandCall& call) {
        commands.push_back(call.command);
        if (call.command == "host_os") {
          call.responder.resolve("linux");
        } else if (call.command == "emit_me") {
          app_ptr->emit("test://ping", {{"n", 1}, {"text", "a\u2028b"}});
          call.responder.resolve(nullptr);
        } else if (call.command == "report") {
          report = call.args;
          call.responder.resolve(nullptr);
        } else {
          // The responder is left unused: false says that the command is unknown here, and the
          // page gets "Command Host_os not found".
          return false;
        }
        return true;
      });
  auto built = builder.build();
  ASSERT_TRUE(built) << built.error();
  App& app = **built;
  app_ptr = &app;
  Window* main = app.window("main");
  ASSERT_NE(main, nullptr);

  pump_until([&] { return !report.is_null(); });
  ASSERT_FALSE(report.is_null()) << "the page never reported";
  EXPECT_EQ(report["label"], "main");
  EXPECT_EQ(report["frozen"], true);
  EXPECT_EQ(report["os"], "linux");
  EXPECT_EQ(report["notFound"], "Command Host_os not found");
  EXPECT_EQ(report["acl"], "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(report["missingPlugin"], "plugin nobody not found");
  // The script passed an array instead of an object as arguments. That call does not reach the
  // handler either, as host_os stands only once in the list of commands below.
  EXPECT_EQ(report["ignored"], "the host ignored the call of host_os");
  EXPECT_EQ(report["version"], "1.0.1");
  EXPECT_EQ(report["appExit"], "Command plugin:app|exit not found");
  // U+2028 is ordinary text in JSON but used to end a line in JavaScript source, so it would
  // expose an answer pasted into a script unescaped.
  EXPECT_EQ(report["echo"], nlohmann::json({{"a", {1, "two"}}, {"q", "\u2028\""}}));
  EXPECT_EQ(report["event"],
            nlohmann::json({{"event", "test://ping"}, {"payload", {{"n", 1}, {"text", "a\u2028b"}}}}));
  EXPECT_EQ(report["inlineRan"], false) << "the policy header was not enforced";
  EXPECT_EQ(commands, (std::vector<std::string>{"host_os", "Host_os", "emit_me", "report"}));

  save_snapshot(main->web_view(), artifacts_dir() + "/shell-window.png");

  // Leaving the program's pages is refused, and web links go to the opener instead; the page
  // that tried stays, with its state.
  const std::string page = main->url();
  // A new document would get a fresh window object, so the mark survives only if the page was
  // never left.
  evaluate(main->web_view(), "window.stayed = 'yes'; 1");
  evaluate(main->web_view(), "location.href = 'http://127.0.0.1:8080/elsewhere'; 1");
  pump_until([&] { return opener.opened.size() == 1; });
  // This address goes neither to the page nor to the opener. Waiting for the mailto entry that
  // follows, and comparing the whole list, shows that it left no record.
  evaluate(main->web_view(), "location.href = 'file:///etc/hostname'; 1");
  evaluate(main->web_view(), "location.href = 'mailto:ann@example.com'; 1");
  pump_until([&] { return opener.opened.size() == 2; });
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"open_url http://127.0.0.1:8080/elsewhere {\"url\":\"https://*\"}",
                                                     "open_url mailto:ann@example.com {\"url\":\"https://*\"}"}));
  EXPECT_EQ(evaluate(main->web_view(), "window.stayed"), "\"yes\"");
  EXPECT_EQ(main->url(), page);
  EXPECT_EQ(app.window_labels(), std::vector<std::string>{"main"});
  save_snapshot(main->web_view(), artifacts_dir() + "/shell-window-after-refused-navigation.png");

  // A foreign page that got in anyway (here with the navigation rule set aside) gets no bridge,
  // and what it forges is not heard.
  const gulong rule = g_signal_handler_find(main->web_view(), G_SIGNAL_MATCH_ID,
                                            g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, nullptr,
                                            nullptr, nullptr);
  ASSERT_NE(rule, 0u);
  g_signal_handler_block(main->web_view(), rule);
  bool loaded = false;
  g_signal_connect(main->web_view(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(main->web_view(), "<p>elsewhere</p>", "http://foreign.example/");
  pump_until([&] { return loaded; });
  EXPECT_EQ(main->url(), "http://foreign.example/");
  EXPECT_EQ(evaluate(main->web_view(), "typeof window.__CORVANE_HOST__"), "\"undefined\"");
  // Posts to the message handler directly, without the bridge object and with a made-up nonce. The
  // label and command are real ones, so the call does not fail merely for naming something
  // unknown.
  evaluate(main->web_view(),
           "window.webkit.messageHandlers.corvane.postMessage({kind:'invoke',label:'main',"
           "nonce:'guess',command:'host_os',args:{}}); 1");
  app.emit("test://ping", {{"n", 2}});
  // A second round trip through the same web process lets any stray message arrive first.
  evaluate(main->web_view(), "2");
  EXPECT_EQ(commands.size(), 4u) << "a foreign page reached the dispatcher";
}

TEST(ShellWindow, WindowStateIsRestoredAndSavedWithoutVisibility) {
  // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/corvane-window-state-XXXXXX";
  fs::path dir = mkdtemp(pattern);
  {
    std::ofstream(dir / ".window-state.json")
        << R"({"main":{"width":640,"height":480,"x":40,"y":50,"maximized":false,"decorated":true,"fullscreen":false}})";
  }
  Builder builder(test_config());
  builder.plugin(std::make_unique<plugins::WindowStatePlugin>(dir));
  auto built = builder.build();
  ASSERT_TRUE(built) << built.error();
  App& app = **built;
  Window* main = app.window("main");
  ASSERT_NE(main, nullptr);
  // The size reaches the window through the loop. The configuration asks for 800 by 600, so 640 by
  // 480 can only come from the state file.
  pump_until([&] {
    auto size = main->inner_size();
    return size && size->first == 640 && size->second == 480;
  }, 10000);
  auto size = main->inner_size();
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (std::pair<std::uint32_t, std::uint32_t>{640, 480}));

  // Differs from both the configured and the restored size, so the saved numbers can only come
  // from this resize. It takes effect through the loop, hence the wait before closing.
  gtk_window_resize(main->gtk_window(), 700, 520);
  pump_until([&] {
    auto p = main->placement();
    return p && p->width == 700 && p->height == 520;
  }, 10000);
  ASSERT_TRUE(main->close());  // the close request saves
  pump_until([&] { return app.window("main") == nullptr; }, 10000);
  std::ifstream in(dir / ".window-state.json");
  std::stringstream text;
  text << in.rdbuf();
  auto states = plugins::parse_window_states(text.str());
  // operator[] below would create a default state for a missing label, so its presence is checked
  // first.
  ASSERT_EQ(states.count("main"), 1u) << text.str();
  EXPECT_EQ(states["main"].width, 700);
  EXPECT_EQ(states["main"].height, 520);
  EXPECT_EQ(text.str().find("visible"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace shell

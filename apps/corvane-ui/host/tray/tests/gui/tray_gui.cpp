// The tray icon on a private session bus: a stand-in tray host (watcher) on its own connection
// and thread takes the item, reads its properties and menu, clicks it and picks menu entries.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/log.hpp"
#include "shell/app.hpp"
#include "tray/tray.hpp"

namespace tray {
namespace {

using namespace std::chrono_literals;

// Just the part of the watcher the item needs: a method to register with, and a property that says
// whether a tray host is there. The tests set that property to true or false to get an icon or a
// refusal.
constexpr const char* kWatcherXml = R"xml(<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
 </interface>
</node>)xml";

// The desktop side: owns org.kde.StatusNotifierWatcher, records who registered, and asks the
// item for its menu the moment it registers, as tray hosts do.
class StandInTrayHost {
 public:
  explicit StandInTrayHost(bool host_registered) : host_registered_(host_registered) {
    // Started in the body, not the initialiser list: run() uses the mutex and the condition
    // variable, which are declared after thread_ and must exist first.
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~StandInTrayHost() {
    // Makes g_main_loop_run return; run() then releases its own objects on its own thread, and the
    // join keeps the members alive until it has.
    g_main_loop_quit(loop_);
    thread_.join();
  }
  // Needs no lock: the pointer is set before ready_, and the constructor waits for that.
  GDBusConnection* bus() const { return bus_; }
  std::string registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }
  // The labels of the menu as first read ("---" for a separator), or the error of that read;
  // empty until it answered.
  std::string first_menu() {
    std::lock_guard lock(mutex_);
    return first_menu_;
  }

 private:
  void run() {
    context_ = g_main_context_new();
    // GDBus delivers method calls and async results to the context that is thread-default at
    // registration or call time. With this one, the callbacks run on this thread's loop and not on
    // the app's.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    // The callbacks are plain function pointers and cannot capture, so the object travels as the
    // user data.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<StandInTrayHost*>(data);
          const gchar* service = nullptr;
          g_variant_get(params, "(&s)", &service);
          {
            std::lock_guard lock(self->mutex_);
            self->registered_ = service;
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
          // Asynchronous, so the loop keeps serving while the app answers; the result arrives in
          // on_first_menu on this same thread. The arguments ask for the root (0), every level
          // below it (-1) and, with an empty name list, all properties.
          g_dbus_connection_call(
              self->bus_, service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &StandInTrayHost::on_first_menu, self);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
           gpointer data) -> GVariant* {
          // The interface has a single property, so the name asked for needs no check.
          return g_variant_new_boolean(static_cast<StandInTrayHost*>(data)->host_registered_);
        },
        nullptr,
        {}};
    // The object goes up before the name is requested, so whoever sees the name also finds the
    // object behind it.
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    // Reached only after the destructor quits the loop. Closing the connection makes the bus drop
    // the watcher name, which the test without a watcher relies on when it runs later on the same
    // bus.
    g_dbus_node_info_unref(node);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  static void on_first_menu(GObject* bus, GAsyncResult* result, gpointer data);

  bool host_registered_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  // Guards ready_, registered_ and first_menu_, which the bus thread writes and the test's threads
  // read.
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  std::string registered_;
  std::string first_menu_;
};

// A synchronous call from the tray host's side (any thread: the connection has its own worker).
GVariant* call(GDBusConnection* bus, const std::string& name, const char* path, const char* iface,
               const char* method, GVariant* args) {
  GError* error = nullptr;
  // Blocks for up to five seconds. The item answers from the app's main loop, so this must not run
  // on the thread that runs that loop. The caller owns the reply; a failure is recorded against
  // the test and gives null.
  GVariant* reply = g_dbus_connection_call_sync(bus, name.c_str(), path, iface, method, args,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    ADD_FAILURE() << method << ": " << error->message;
    g_error_free(error);
  }
  return reply;
}

// Get wraps its answer in a variant; this unwraps it. The value holds its own reference, so it
// outlives the reply, and the caller must release it.
GVariant* property(GDBusConnection* bus, const std::string& name, const char* prop) {
  GVariant* reply = call(bus, name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", prop));
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

// One top-level menu entry as the bus shows it. The id is what an Event call names; label and type
// stay empty when the item did not send them.
struct MenuRow {
  int id;
  std::string label;
  std::string type;
};

// The reply is a revision followed by the root entry, itself an id, its properties and its
// children; hence child 1, then child 2. Only the root's direct children become rows, since the
// tray menu has no submenus.
std::vector<MenuRow> layout_rows(GVariant* reply) {
  std::vector<MenuRow> rows;
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Each child comes boxed in a variant of its own and must be opened before its fields can be
    // read.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* grand = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &id, &props, &grand);
    MenuRow row{id, "", ""};
    const gchar* text = nullptr;
    // The text is borrowed from props, so it is copied into the row before props is released.
    if (g_variant_lookup(props, "label", "&s", &text)) row.label = text;
    if (g_variant_lookup(props, "type", "&s", &text)) row.type = text;
    rows.push_back(row);
    g_variant_unref(props);
    g_variant_unref(grand);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  return rows;
}

std::vector<MenuRow> menu_layout(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = call(bus, name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  auto rows = layout_rows(reply);
  g_variant_unref(reply);
  return rows;
}

// Separators are told apart by type, as their label is empty.
std::vector<std::string> labels(const std::vector<MenuRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.type == "separator" ? "---" : r.label);
  return out;
}

void StandInTrayHost::on_first_menu(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<StandInTrayHost*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  std::string seen;
  if (reply) {
    // Joined with commas, so the short menu reads "Open Quillmoor Corvane,---,Quit".
    for (const auto& label : labels(layout_rows(reply))) seen += (seen.empty() ? "" : ",") + label;
    g_variant_unref(reply);
  } else {
    // Keeping the error as text ends the test's wait for a non-empty value, and the comparison
    // that follows then prints the cause.
    seen = std::string("error: ") + error->message;
    g_error_free(error);
  }
  std::lock_guard lock(self->mutex_);
  self->first_menu_ = seen;
}

// Polls a condition; the limit only ends a test that would hang, so it leaves room for a machine
// busy with parallel builds.
template <class F>
bool eventually(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last look, in case the condition came true during the final sleep.
  return condition();
}

// What the app's handlers leave for the test. They write on the main loop while the script thread
// reads, so readers take a copy under the lock; the first test guards its log lines with the same
// mutex.
struct Fixture {
  std::mutex mutex;
  std::vector<std::string> emitted;
  std::vector<std::string> emitted_copy() {
    std::lock_guard lock(mutex);
    return emitted;
  }
};

// The tray is made inside setup, so *made is filled by the time this returns. The handlers keep a
// reference to f, which must outlive the app. The widget callbacks stay unset.
std::unique_ptr<shell::App> build_app(Fixture& f, std::expected<shell::plugins::TrayIcon*, std::string>* made) {
  shell::AppConfig config;
  // Hidden at first, so that a left click has an effect the test can see.
  config.windows.push_back(shell::WindowConfig{.label = "main", .title = "main", .visible = false});
  shell::Builder builder(std::move(config));
  builder.plugin(std::make_unique<shell::plugins::TrayPlugin>());
  builder.setup([&f, made](shell::App& app) -> std::expected<void, std::string> {
    TrayHost host;
    host.surface_main = [&app] {
      if (auto* w = app.window("main")) (void)w->show();
    };
    host.emit = [&f](std::string_view event,
                     const nlohmann::ordered_json& payload) -> std::expected<void, std::string> {
      std::lock_guard lock(f.mutex);
      f.emitted.push_back(std::string(event) + " " + payload.dump());
      return {};
    };
    host.exit = [&app](int code) { app.exit(code); };
    *made = build_tray_icon(app, std::move(host));
    // Succeeds even when the tray could not be made, so that a test can examine the error next to
    // a working app.
    return {};
  });
  auto built = builder.build();
  EXPECT_TRUE(built) << built.error();
  return built ? std::move(*built) : nullptr;
}

TEST(TrayOnTheBus, RegisteredWithItsPropertiesClicksAndMenu) {
  StandInTrayHost desktop(true);
  Fixture f;
  std::vector<std::string> logged;
  // Installed before the app is built, or the registration line would be missed.
  platform::log::set_dispatcher([&](const platform::log::Event& e) {
    std::lock_guard lock(f.mutex);
    logged.push_back(std::string(platform::log::level_name(e.level)) + " " +
                     std::string(e.target) + " " + platform::log::event_text(e));
  });
  // If setup never ran, the assertion below fails and prints "unset".
  std::expected<shell::plugins::TrayIcon*, std::string> made = std::unexpected(std::string("unset"));
  auto app = build_app(f, &made);
  ASSERT_TRUE(app);
  ASSERT_TRUE(made) << made.error();
  {
    std::lock_guard lock(f.mutex);
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "INFO corvane_ui_lib::tray::runtime Quillmoor Corvane tray icon registered "
                        "(id = corvane-tray)"),
              logged.end());
  }
  std::string item = (*made)->bus_name();
  // Registration happened during the build, before the main loop runs.
  EXPECT_EQ(desktop.registered(), item);
  EXPECT_EQ(app_tray_icon(*app), *made);

  // The script needs its own thread: its calls block until the main loop answers, and that loop
  // only turns inside app->run() further down.
  std::thread script([&] {
    GDBusConnection* bus = desktop.bus();
    GVariant* tooltip = property(bus, item, "ToolTip");
    const gchar* title = nullptr;
    // The tooltip is an icon name, its pixmaps, a title and a text, so the title is child 2. It is
    // borrowed and must be compared before the release.
    g_variant_get_child(tooltip, 2, "&s", &title);
    EXPECT_STREQ(title, "Quillmoor Corvane");
    g_variant_unref(tooltip);
    GVariant* pixmaps = property(bus, item, "IconPixmap");
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 w = 0, h = 0;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, nullptr);
    EXPECT_EQ(w, 44);
    EXPECT_EQ(h, 44);
    g_variant_unref(pixmaps);
    GVariant* is_menu = property(bus, item, "ItemIsMenu");
    EXPECT_FALSE(g_variant_get_boolean(is_menu));  // a left click is ours, not the menu's
    g_variant_unref(is_menu);

    // The host asked for the menu as soon as the item registered, and got it.
    EXPECT_TRUE(eventually([&] { return !desktop.first_menu().empty(); }));
    EXPECT_EQ(desktop.first_menu(), "Open Quillmoor Corvane,---,Quit");
    auto rows = menu_layout(bus, item);
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"Open Quillmoor Corvane", "---", "Quit"}));

    // Right button and middle button do nothing; the left click surfaces the window.
    g_variant_unref(call(bus, item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                         "ContextMenu", g_variant_new("(ii)", 1, 1)));
    g_variant_unref(call(bus, item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                         "SecondaryActivate", g_variant_new("(ii)", 1, 1)));
    // The item's calls run in order on the main loop: once this read answers, both clicks have
    // been handled.
    g_variant_unref(property(bus, item, "Status"));
    EXPECT_FALSE(*app->window("main")->is_visible());
    // Activate is the left click; it reaches the window through on_tray_icon_click and
    // surface_main.
    g_variant_unref(call(bus, item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                         "Activate", g_variant_new("(ii)", 1, 1)));
    EXPECT_TRUE(eventually([&] { return *app->window("main")->is_visible(); }));

    // Kept from the short menu to show later that its ids die with it; rows is overwritten next.
    const auto first_quit = rows[2].id;
    ASSERT_TRUE(set_tray_device_items(*app, true));
    rows = menu_layout(bus, item);
    EXPECT_EQ(labels(rows),
              (std::vector<std::string>{"Open Quillmoor Corvane", "Typing speed widget", "---",
                                        "Start timer", "Pause timer", "Reset timer",
                                        "Reset wordometer", "Toggle Focus Profile", "---", "Quit"}));
    // Row 3 is Start timer, after the open entry, the widget entry and a separator.
    g_variant_unref(call(bus, item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", rows[3].id, "clicked", g_variant_new_int32(0), 0u)));
    EXPECT_TRUE(eventually([&] { return !f.emitted_copy().empty(); }));
    // The payload was dumped as JSON, hence the quotes around the id.
    EXPECT_EQ(f.emitted_copy(), (std::vector<std::string>{"tray://action \"timer.start\""}));

    // The entries of the menu before the change are gone: a click on its Quit is refused.
    GError* stale = nullptr;
    // Called directly and not through call(), which would record the expected error as a test
    // failure.
    GVariant* stale_reply = g_dbus_connection_call_sync(
        bus, item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", first_quit, "clicked", g_variant_new_int32(0), 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &stale);
    EXPECT_EQ(stale_reply, nullptr);
    if (stale_reply) g_variant_unref(stale_reply);
    EXPECT_NE(stale, nullptr);
    if (stale) {
      EXPECT_NE(std::string(stale->message).find("no menu item " + std::to_string(first_quit)), std::string::npos)
          << stale->message;
      g_error_free(stale);
    }

    // A host that sends its events in a batch: the known entries act, the unknown ids come back.
    GVariantBuilder events;
    g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
    // One live entry, Pause timer, and one id from the replaced menu.
    g_variant_builder_add(&events, "(isvu)", rows[4].id, "clicked", g_variant_new_int32(0), 0u);
    g_variant_builder_add(&events, "(isvu)", first_quit, "clicked", g_variant_new_int32(0), 0u);
    if (GVariant* reply = call(bus, item, "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
                               g_variant_new("(a(isvu))", &events))) {
      GVariant* ids = g_variant_get_child_value(reply, 0);
      gsize count = 0;
      // The array belongs to ids, so it is copied into a vector before ids is released.
      const auto* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
      EXPECT_EQ(std::vector<gint32>(list, list + count), std::vector<gint32>{first_quit});
      g_variant_unref(ids);
      g_variant_unref(reply);
    }
    // Two in all: Start timer from the single event and Pause timer from the batch. The stale Quit
    // added nothing.
    EXPECT_TRUE(eventually([&] { return f.emitted_copy().size() == 2; }));
    EXPECT_EQ(f.emitted_copy(), (std::vector<std::string>{"tray://action \"timer.start\"", "tray://action \"timer.pause\""}));

    EXPECT_TRUE(set_menu_bar_reading(*app, "72 wpm"));
    // The reading is set as the icon's title and comes back over the bus as this property.
    GVariant* label = property(bus, item, "XAyatanaLabel");
    EXPECT_STREQ(g_variant_get_string(label, nullptr), "72 wpm");
    g_variant_unref(label);

    // Quit ends the loop with 0 although the window is still open.
    g_variant_unref(call(bus, item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", rows[9].id, "clicked", g_variant_new_int32(0), 0u)));
  });
  // Blocks here, serving the script's calls, until its click on Quit reaches host.exit(0); only
  // then can the script be joined.
  EXPECT_EQ(app->run(), 0);
  script.join();
  // The dispatcher refers to locals of this test, so it must go before they do.
  platform::log::set_dispatcher({});
}

TEST(TrayOnTheBus, WatcherWithoutAHostMeansNoTray) {
  StandInTrayHost desktop(false);
  Fixture f;
  // Starts as a success, so the failed check below also proves that setup ran and stored an error.
  std::expected<shell::plugins::TrayIcon*, std::string> made = nullptr;
  auto app = build_app(f, &made);
  ASSERT_TRUE(app);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "no tray is available: no tray host is registered");
  // The plug-in is registered here, so the null comes from the lookup by id.
  EXPECT_EQ(app_tray_icon(*app), nullptr);
  EXPECT_TRUE(set_menu_bar_reading(*app, "1 wpm"));  // nothing to change, and no error
}

TEST(TrayOnTheBus, NoWatcherMeansNoTray) {
  Fixture f;
  std::expected<shell::plugins::TrayIcon*, std::string> made = nullptr;
  auto app = build_app(f, &made);
  ASSERT_TRUE(app);
  ASSERT_FALSE(made);
  // Only the opening is compared; the reason after it is left open.
  EXPECT_TRUE(made.error().starts_with("no tray is available: ")) << made.error();
}

}  // namespace
}  // namespace tray

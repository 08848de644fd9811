// Test-only stand-in for the desktop's tray host: owns org.kde.StatusNotifierWatcher on the
// session bus, reports the items that register and acts on the last one on request.
// Lines in:  "activate" | "menu" | "click <label>" | "label"
// Lines out: "ready", "registered <bus name>", "menu <label>|<label>|...", "ok <command>",
//            "label <text>" (the item's label beside its icon: asked for, or at every change),
//            "error <text>"
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// GDBus checks incoming calls and property reads against this description, so the handlers in main
// see only this one method and these two properties.
constexpr const char* kWatcherXml = R"xml(<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 </interface>
</node>)xml";

GDBusConnection* bus = nullptr;
// Bus name of the last item that registered, empty until one does. Registrations, commands and
// label signals are all handled on the one main loop, so it needs no lock.
std::string item;

// Flushes per line because stdout on a pipe is block-buffered, and a driver waiting for "ready"
// would otherwise not see it.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

struct Row {
  int id;
  std::string label;
};

// Reads the item's menu afresh at each call, so ids and labels are current. Only the root's direct
// children become rows; a failed call says its error here and gives no rows.
std::vector<Row> layout() {
  std::vector<Row> rows;
  GError* error = nullptr;
  // Parent 0 is the menu's root, depth -1 asks for all levels, and the empty name list asks for
  // every property.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    say(std::string("error ") + error->message);
    g_error_free(error);
    return rows;
  }
  // The reply is (revision, root) and root is (id, properties, children), hence the indexes 1 and
  // 2; each child is wrapped in a variant.
  GVariant* root = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* child = g_variant_get_variant(g_variant_get_child_value(children, i));
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &id, &props, nullptr);
    const gchar* text = nullptr;
    std::string label = "---";
    if (g_variant_lookup(props, "label", "&s", &text)) label = text;
    rows.push_back({id, label});
  }
  return rows;
}

// Each bus call blocks the main loop for up to five seconds, so label signals that arrive
// meanwhile are reported only after the command's own answer.
void command(const std::string& line) {
  if (item.empty()) return say("error no item registered");
  GError* error = nullptr;
  GVariant* reply = nullptr;
  if (line == "activate") {
    reply = g_dbus_connection_call_sync(bus, item.c_str(), "/StatusNotifierItem",
                                        "org.kde.StatusNotifierItem", "Activate",
                                        g_variant_new("(ii)", 0, 0), nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  } else if (line == "menu") {
    std::string out = "menu ";
    auto rows = layout();
    for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "|" : "") + rows[i].label;
    return say(out);
  } else if (line == "label") {
    // Success answers with the text instead of "ok"; a failed call leaves `reply` null and falls
    // through to the shared error report below.
    reply = g_dbus_connection_call_sync(bus, item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "XAyatanaLabel"),
                                        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply) {
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      say(std::string("label ") + g_variant_get_string(value, nullptr));
      g_variant_unref(value);
      g_variant_unref(reply);
      return;
    }
  } else if (line.starts_with("click ")) {
    auto label = line.substr(6);
    // Turns the label into the id the menu protocol needs: "click Quit" sends the "clicked" event
    // to the first row labelled "Quit".
    for (const auto& row : layout()) {
      if (row.label != label) continue;
      reply = g_dbus_connection_call_sync(
          bus, item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
          g_variant_new("(isvu)", row.id, "clicked", g_variant_new_int32(0), 0u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      break;
    }
    // Neither a reply nor an error means no row matched and nothing was sent, so `error` is null
    // and must not reach the report below.
    if (!reply && !error) return say("error no entry " + label);
  } else {
    return say("error unknown command " + line);
  }
  if (!reply) {
    say(std::string("error ") + error->message);
    g_error_free(error);
    return;
  }
  g_variant_unref(reply);
  say("ok " + line);
}

}  // namespace

int main() {
  GError* error = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    say(std::string("error ") + error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
         GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
        const gchar* service = nullptr;
        g_variant_get(params, "(&s)", &service);
        // An item may register with an object path instead of a bus name; then the caller's unique
        // name is kept, so "/some/path" from ":1.42" gives ":1.42".
        item = service[0] == '/' ? sender : service;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        say("registered " + item);
        // Every change of the label beside the icon, as the desktop's panel would show it.
        g_dbus_connection_signal_subscribe(
            bus, item.c_str(), "org.kde.StatusNotifierItem", "XAyatanaNewLabel", "/StatusNotifierItem", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* signal, gpointer) {
              const gchar* label = nullptr;
              g_variant_get(signal, "(&s&s)", &label, nullptr);
              say(std::string("label ") + label);
            },
            nullptr, nullptr);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
         GError**, gpointer) -> GVariant* {
        if (std::string_view(property) == "IsStatusNotifierHostRegistered")
          return g_variant_new_boolean(TRUE);
        // Only the last item is listed, and before any registration the array is empty.
        const gchar* items[] = {item.c_str(), nullptr};
        return g_variant_new_strv(item.empty() ? nullptr : items, item.empty() ? 0 : 1);
      },
      nullptr,
      {}};
  // Registered before the name is requested, so a client that sees the name appear already finds
  // the object.
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
  // Without queueing, a name that already has an owner gives the error line at once instead of a
  // wait.
  g_bus_own_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer) { say("ready"); },
      [](GDBusConnection*, const gchar*, gpointer) { say("error the watcher name is taken"); },
      nullptr, nullptr);
  GIOChannel* in = g_io_channel_unix_new(0);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_io_add_watch(
      in, GIOCondition(G_IO_IN | G_IO_HUP),
      [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
        gchar* line = nullptr;
        gsize length = 0;
        // End of input or a read error stops the loop, so closing stdin ends this program with
        // code 0.
        if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        }
        // The length counts the line ending, which is stripped next so that "menu" followed by CR
        // LF still matches "menu".
        std::string text(line, length);
        g_free(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        command(text);
        return G_SOURCE_CONTINUE;
      },
      loop);
  g_main_loop_run(loop);
  return 0;
}

/*
 * Serves a tray menu over D-Bus by answering a host's calls from a flat list of rows. export_on
 * fills the rows and registers the object; from then on GDBus calls on_method, which reads the
 * rows to describe the menu or passes a click to the owner's callback. set_entries swaps the rows,
 * raises the revision and signals the host to fetch the layout again. Nothing here takes a lock,
 * so the menu has to be changed on the thread where the calls are delivered.
 */
#include <gio/gio.h>

#include <algorithm>

#include "dbus_menu.hpp"

namespace shell::plugins {
namespace {

constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
// GDBus checks incoming arguments against these signatures before on_method runs, which lets the
// handlers unpack them without checking types. A signature changed here must be changed in the
// matching format string below too.
constexpr const char* kMenuXml = R"xml(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg name="parentId" type="i" direction="in"/>
   <arg name="recursionDepth" type="i" direction="in"/>
   <arg name="propertyNames" type="as" direction="in"/>
   <arg name="revision" type="u" direction="out"/>
   <arg name="layout" type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg name="ids" type="ai" direction="in"/>
   <arg name="propertyNames" type="as" direction="in"/>
   <arg name="properties" type="a(ia{sv})" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg name="id" type="i" direction="in"/>
   <arg name="name" type="s" direction="in"/>
   <arg name="value" type="v" direction="out"/>
  </method>
  <method name="Event">
   <arg name="id" type="i" direction="in"/>
   <arg name="eventId" type="s" direction="in"/>
   <arg name="data" type="v" direction="in"/>
   <arg name="timestamp" type="u" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg name="events" type="a(isvu)" direction="in"/>
   <arg name="idErrors" type="ai" direction="out"/>
  </method>
  <method name="AboutToShow">
   <arg name="id" type="i" direction="in"/>
   <arg name="needUpdate" type="b" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
   <arg name="ids" type="ai" direction="in"/>
   <arg name="updatesNeeded" type="ai" direction="out"/>
   <arg name="idErrors" type="ai" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
   <arg name="updatedProps" type="a(ia{sv})"/>
   <arg name="removedProps" type="a(ias)"/>
  </signal>
  <signal name="LayoutUpdated">
   <arg name="revision" type="u"/>
   <arg name="parent" type="i"/>
  </signal>
  <signal name="ItemActivationRequested">
   <arg name="id" type="i"/>
   <arg name="timestamp" type="u"/>
  </signal>
 </interface>
</node>)xml";

// The protocol reserves 0 for the menu itself. Entry ids start at 1 and so never clash with it.
constexpr std::int32_t kRootId = 0;

struct Row {
  std::int32_t id;
  TrayMenuEntry entry;
};

// The names a host asked for; none asked means all.
class PropertyFilter {
 public:
  PropertyFilter() = default;
  explicit PropertyFilter(GVariant* names) {
    GVariantIter iter;
    g_variant_iter_init(&iter, names);
    // "&s" lends a pointer into the variant, and the vector stores its own copy. The filter can
    // therefore outlive the names it was built from.
    const gchar* name = nullptr;
    while (g_variant_iter_next(&iter, "&s", &name)) names_.emplace_back(name);
  }
  bool wants(std::string_view name) const {
    return names_.empty() || std::find(names_.begin(), names_.end(), name) != names_.end();
  }

 private:
  std::vector<std::string> names_;
};

}  // namespace

// Holds all the state of one export. GDBus keeps its address as user data, so it lives on the heap
// and must not move; moving the unique_ptr that owns it is fine.
struct DbusMenu::Impl {
  GDBusConnection* bus = nullptr;
  std::string path;
  GDBusNodeInfo* node = nullptr;
  guint registration = 0;
  std::vector<Row> rows;
  std::int32_t next_id = 1;
  std::uint32_t revision = 1;
  std::function<void(const std::string&)> on_activate;

  // Unregistering comes first, as it needs the connection and stops calls from reaching this
  // object. The checks let a half-built object be destroyed when export_on fails midway.
  ~Impl() {
    if (registration) g_dbus_connection_unregister_object(bus, registration);
    if (node) g_dbus_node_info_unref(node);
    if (bus) g_object_unref(bus);
  }

  void take(std::vector<TrayMenuEntry> entries) {
    rows.clear();
    // Ids go on counting across menus. Three entries get 1, 2 and 3, and two that replace them get
    // 4 and 5, so a late click on 2 finds no row.
    for (auto& entry : entries) rows.push_back({next_id++, std::move(entry)});
  }

  // The pointer is good only until take() next replaces the rows.
  const Row* row(std::int32_t id) const {
    auto it = std::find_if(rows.begin(), rows.end(), [id](const Row& r) { return r.id == id; });
    return it == rows.end() ? nullptr : &*it;
  }
  bool known(std::int32_t id) const { return id == kRootId || row(id); }

  // Returns a floating dictionary that the caller has to consume. A separator has a type but no
  // label, and an unknown id gives an empty dictionary, so callers check known() first.
  GVariant* properties(std::int32_t id, const PropertyFilter& filter) const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    auto add = [&](const char* name, GVariant* value) {
      if (filter.wants(name)) {
        g_variant_builder_add(&props, "{sv}", name, value);
      } else {
        // The builder takes over the floating value when it is added. One the host did not ask for
        // has to be claimed and released here, or it would leak.
        g_variant_unref(g_variant_ref_sink(value));
      }
    };
    if (id == kRootId) {
      add("children-display", g_variant_new_string("submenu"));
    } else if (const Row* r = row(id); r && r->entry.separator) {
      add("type", g_variant_new_string("separator"));
    } else if (r) {
      add("label", g_variant_new_string(r->entry.text.c_str()));
      add("enabled", g_variant_new_boolean(TRUE));
      add("visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&props);
  }

  GVariant* layout(std::int32_t id, std::int32_t depth, const PropertyFilter& filter) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Only the root has children, so the recursion goes one level deep at most. A depth of 0
    // leaves them out, and a negative one, such as the -1 hosts send for no limit, includes them.
    if (id == kRootId && depth != 0) {
      for (const auto& r : rows) {
        g_variant_builder_add(&children, "v", layout(r.id, depth - 1, filter));
      }
    }
    return g_variant_new("(i@a{sv}@av)", id, properties(id, filter), g_variant_builder_end(&children));
  }

  // Each invocation must be answered exactly once, and answering gives it up. Callers therefore
  // return straight after this.
  static void return_unknown(GDBusMethodInvocation* invocation, std::int32_t id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu item %d", id);
  }

  // A click on an entry; anything else a host reports (hover, opened, closed) needs nothing.
  void event(std::int32_t id, const char* kind) {
    const Row* r = row(id);
    if (!r || r->entry.separator || std::string_view(kind) != "clicked" || !on_activate) return;
    const std::string entry_id = r->entry.id;  // the handler may replace the menu
    on_activate(entry_id);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                        gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    std::string_view m = method;
    if (m == "GetLayout") {
      gint32 parent = 0;
      gint32 depth = 0;
      GVariant* names = nullptr;
      g_variant_get(params, "(ii@as)", &parent, &depth, &names);
      PropertyFilter filter(names);
      // "@as" handed over a reference, which can go now that the filter has its own copies.
      g_variant_unref(names);
      if (!self.known(parent)) return return_unknown(invocation, parent);
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u@(ia{sv}av))", self.revision, self.layout(parent, depth, filter)));
    } else if (m == "GetGroupProperties") {
      GVariant* ids = nullptr;
      GVariant* names = nullptr;
      g_variant_get(params, "(@ai@as)", &ids, &names);
      PropertyFilter filter(names);
      GVariantBuilder out;
      g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
      gsize count = 0;
      const auto* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
      for (gsize i = 0; i < count; ++i) {
        // Ids that are not in the menu are left out of the answer instead of failing the whole
        // call.
        if (self.known(list[i])) g_variant_builder_add(&out, "(i@a{sv})", list[i], self.properties(list[i], filter));
      }
      // The list points into this variant's memory, so it may be released only after the loop.
      g_variant_unref(ids);
      g_variant_unref(names);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
    } else if (m == "GetProperty") {
      gint32 id = 0;
      const gchar* name = nullptr;
      g_variant_get(params, "(i&s)", &id, &name);
      if (!self.known(id)) return return_unknown(invocation, id);
      GVariant* props = self.properties(id, PropertyFilter());
      // The lookup gives a reference of its own, so the value survives the release of the
      // dictionary on the next line. The reply adds another, which is why the value is also
      // released after it.
      GVariant* value = g_variant_lookup_value(props, name, nullptr);
      g_variant_unref(g_variant_ref_sink(props));
      if (!value) {
        return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                     "menu item %d has no property %s", id, name);
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      g_variant_unref(value);
    } else if (m == "Event") {
      gint32 id = 0;
      const gchar* kind = nullptr;
      g_variant_get(params, "(i&svu)", &id, &kind, nullptr, nullptr);
      if (!self.known(id)) return return_unknown(invocation, id);
      // The kind points into the call's parameters, and those may be freed once the reply is sent.
      // The reply goes first so that the host does not wait for whatever the click sets off.
      const std::string what = kind;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      self.event(id, what.c_str());
    } else if (m == "EventGroup") {
      GVariantIter* events = nullptr;
      g_variant_get(params, "(a(isvu))", &events);
      // Events are gathered before the reply and run after it, for the same reasons as a single
      // one. Each is looked up again when it runs, so if one handler replaces the menu, later ids
      // of the old menu do nothing.
      std::vector<std::pair<std::int32_t, std::string>> taken;
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      gint32 id = 0;
      const gchar* kind = nullptr;
      while (g_variant_iter_next(events, "(i&svu)", &id, &kind, nullptr, nullptr)) {
        if (self.known(id)) {
          taken.emplace_back(id, kind);
        } else {
          g_variant_builder_add(&errors, "i", id);
        }
      }
      g_variant_iter_free(events);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
      for (const auto& [event_id, event_kind] : taken) self.event(event_id, event_kind.c_str());
    } else if (m == "AboutToShow") {
      gint32 id = 0;
      g_variant_get(params, "(i)", &id);
      if (!self.known(id)) return return_unknown(invocation, id);
      // No update is ever announced here, because changes are pushed by the LayoutUpdated signal
      // as they happen.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (m == "AboutToShowGroup") {
      GVariant* ids = nullptr;
      g_variant_get(params, "(@ai)", &ids);
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      gsize count = 0;
      const auto* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
      for (gsize i = 0; i < count; ++i) {
        if (!self.known(list[i])) g_variant_builder_add(&errors, "i", list[i]);
      }
      g_variant_unref(ids);
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                    g_variant_builder_end(&errors)));
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "no method %s", method);
    }
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property, GError** error, gpointer) {
    std::string_view p = property;
    if (p == "Version") return g_variant_new_uint32(3);
    if (p == "TextDirection") return g_variant_new_string("ltr");
    if (p == "Status") return g_variant_new_string("normal");
    if (p == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    // GDBus takes a null result as a failure and needs the error to be set along with it.
    return nullptr;
  }
};

DbusMenu::DbusMenu(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DbusMenu::~DbusMenu() = default;

std::expected<std::unique_ptr<DbusMenu>, std::string> DbusMenu::export_on(
    GDBusConnection* bus, std::string_view path, std::vector<TrayMenuEntry> entries,
    std::function<void(const std::string&)> on_activate) {
  auto impl = std::make_unique<Impl>();
  Impl& d = *impl;
  d.bus = G_DBUS_CONNECTION(g_object_ref(bus));
  d.path = path;
  d.on_activate = std::move(on_activate);
  // The rows must be in place before the object is registered, since a host may ask for the layout
  // at once.
  d.take(std::move(entries));
  GError* error = nullptr;
  d.node = g_dbus_node_info_new_for_xml(kMenuXml, &error);
  if (!d.node) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  // There is no setter because every property in the interface is read-only.
  static const GDBusInterfaceVTable vtable = {Impl::on_method, Impl::on_property, nullptr, {}};
  // Calls will arrive in the thread-default main context of the thread that runs this line. An id
  // of 0 means failure, and then the object's destructor releases the connection and the parsed
  // interface.
  d.registration = g_dbus_connection_register_object(d.bus, d.path.c_str(), d.node->interfaces[0],
                                                     &vtable, &d, nullptr, &error);
  if (!d.registration) {
    std::string text = "could not export the tray menu: " + std::string(error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  // The constructor is private, which rules out make_unique here.
  return std::unique_ptr<DbusMenu>(new DbusMenu(std::move(impl)));
}

void DbusMenu::set_entries(std::vector<TrayMenuEntry> entries) {
  Impl& d = *impl_;
  d.take(std::move(entries));
  // Raised before the signal, so the number announced is the one GetLayout will then return: the
  // first change moves it from 1 to 2. Naming the root as the parent tells hosts that the whole
  // menu is new.
  ++d.revision;
  g_dbus_connection_emit_signal(d.bus, nullptr, d.path.c_str(), kMenuInterface, "LayoutUpdated",
                                g_variant_new("(ui)", d.revision, kRootId), nullptr);
}

}  // namespace shell::plugins

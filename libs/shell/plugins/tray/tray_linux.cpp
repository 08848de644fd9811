/*
 * Puts icons into the desktop's tray over the session bus. Each icon exports an item object and a
 * menu object, takes a bus name of its own and then hands that name to the tray watcher, in that
 * order. Tray hosts read the item's properties and call its methods, and clicks become events for
 * the handlers in the options. The plug-in keeps the icons by id, follows the watcher as it comes
 * and goes, and registers the icons again when a new watcher or host turns up.
 */
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>

#include "dbus_menu.hpp"
#include "shell/app.hpp"
#include "shell/plugins/tray.hpp"

namespace shell::plugins {
namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// GDBus checks incoming calls and property reads against this description, so a name handled below
// but absent here would not reach the handlers. The types must also agree with what on_property
// returns.
constexpr const char* kItemXml = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <property name="XAyatanaLabel" type="s" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
  <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
 </interface>
</node>)xml";

// Limits each blocking call below, which would otherwise hold its thread for GDBus's much longer
// default.
constexpr int kCallTimeoutMs = 3000;

// Frees the error after copying its text, so the caller must not use the pointer again. A null
// error gives "unknown error".
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// The StatusNotifierItem pixmap form: ARGB32 in network byte order.
GVariant* pixmap_variant(const TrayImage& image) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // A 2 by 2 image needs 16 bytes. When the size does not fit, the list stays empty, which is
  // still a valid value of the type, so the property read succeeds without a picture.
  if (image.width > 0 && image.height > 0 &&
      image.rgba.size() == static_cast<std::size_t>(image.width * image.height * 4)) {
    std::vector<std::uint8_t> argb(image.rgba.size());
    // Alpha moves from last to first: the RGBA bytes 10 20 30 FF become FF 10 20 30. Writing
    // single bytes gives this order whatever the machine's own byte order is.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
      argb[i] = image.rgba[i + 3];
      argb[i + 1] = image.rgba[i];
      argb[i + 2] = image.rgba[i + 1];
      argb[i + 3] = image.rgba[i + 2];
    }
    // The array copies the bytes, so argb may go out of scope. The new value is floating and the
    // builder takes it over through the @ in the format.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", image.width, image.height, bytes);
  }
  return g_variant_builder_end(&list);
}

// Shared by the icons of this process, so that each gets its own bus name suffix.
std::atomic<int> next_item_number{1};

}  // namespace

// State and bus callbacks of one icon. GDBus and the menu callback hold this object's address, so
// it must not move after registration. Living behind a unique_ptr keeps the address the same when
// ownership passes to the TrayIcon.
struct TrayIcon::Impl {
  TrayIconOptions options;
  std::string bus_name;
  std::string label;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint registration = 0;
  // Set only once the bus has confirmed ownership, so that the destructor releases no name it does
  // not hold.
  bool name_owned = false;
  std::unique_ptr<DbusMenu> menu;

  // Also runs on a half-built icon when create fails, hence the checks. The menu goes first
  // because its callback refers to this object, and the connection goes last because the steps
  // before it still need it.
  ~Impl() {
    menu.reset();
    if (registration) g_dbus_connection_unregister_object(bus, registration);
    if (name_owned) {
      // The session connection is shared and can outlive the icon, so the name has to be given
      // back explicitly. A failure is ignored, as a destructor has nobody to report it to.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "ReleaseName", g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
          kCallTimeoutMs, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    }
    if (node) g_dbus_node_info_unref(node);
    if (bus) g_object_unref(bus);
  }

  // The null destination broadcasts the signal. A floating args value is consumed by the call, so
  // callers pass a fresh one and do not unreference it.
  void signal(const char* name, GVariant* args = nullptr) {
    g_dbus_connection_emit_signal(bus, nullptr, std::string(kItemPath).c_str(), kItemInterface,
                                  name, args, nullptr);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                        gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    // The reply comes before the handler runs, so a slow handler does not keep the tray host
    // waiting. The call takes over the invocation, which must not be used afterwards.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (!self.options.on_icon_event) return;
    std::string_view m = method;
    // Tray hosts report a finished click: Activate is the primary button, SecondaryActivate
    // the middle one, ContextMenu the secondary one.
    if (m == "Activate") {
      self.options.on_icon_event({TrayIconEventKind::Click, MouseButton::Left, true});
    } else if (m == "SecondaryActivate") {
      self.options.on_icon_event({TrayIconEventKind::Click, MouseButton::Middle, true});
    } else if (m == "ContextMenu") {
      self.options.on_icon_event({TrayIconEventKind::Click, MouseButton::Right, true});
    }
  }

  // GDBus asks for one property at a time and takes over the floating value returned. A null
  // return must come with error set, as on the last lines.
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property, GError** error, gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    std::string_view p = property;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(self.options.id.c_str());
    if (p == "Title") return g_variant_new_string(self.options.title.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconName") return g_variant_new_string("");
    if (p == "IconPixmap") return pixmap_variant(self.options.icon);
    if (p == "ToolTip") {
      // The array has no children to infer a type from, so its element type is given explicitly.
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           self.options.tooltip.c_str(), "");
    }
    // When this is true, hosts prefer to open the menu over calling Activate, so a left click may
    // bring no click event.
    if (p == "ItemIsMenu") return g_variant_new_boolean(self.options.menu_on_left_click);
    if (p == "Menu") return g_variant_new_object_path(std::string(kMenuPath).c_str());
    if (p == "XAyatanaLabel") return g_variant_new_string(self.label.c_str());
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }
};

TrayIcon::TrayIcon(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because the unique_ptr needs the full type to delete it.
TrayIcon::~TrayIcon() = default;

const std::string& TrayIcon::id() const { return impl_->options.id; }
const std::string& TrayIcon::bus_name() const { return impl_->bus_name; }
const std::vector<TrayMenuEntry>& TrayIcon::menu() const { return impl_->options.menu; }

// Stops at the first step that fails and returns its error text; destroying impl then undoes the
// steps already taken.
std::expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(TrayIconOptions options,
                                                                        GDBusConnection* bus) {
  auto impl = std::make_unique<Impl>();
  Impl& d = *impl;
  d.options = std::move(options);
  GError* error = nullptr;
  // Either way the icon ends up owning one reference, which ~Impl drops.
  d.bus = bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!d.bus) return std::unexpected("no session bus: " + take_error(error));

  // Both objects are in place before the item takes its name and meets the watcher: a tray host
  // reads the item and its menu as soon as it hears of it.
  d.node = g_dbus_node_info_new_for_xml(kItemXml, &error);
  if (!d.node) return std::unexpected(take_error(error));
  // The empty third slot is the property setter: every property in the XML is read-only.
  static const GDBusInterfaceVTable vtable = {Impl::on_method, Impl::on_property, nullptr, {}};
  d.registration = g_dbus_connection_register_object(
      d.bus, std::string(kItemPath).c_str(), d.node->interfaces[0], &vtable, &d, nullptr, &error);
  if (!d.registration) return std::unexpected("could not export the tray item: " + take_error(error));
  auto menu = DbusMenu::export_on(d.bus, kMenuPath, d.options.menu, [&d](const std::string& id) {
    if (d.options.on_menu_event) d.options.on_menu_event(id);
  });
  if (!menu) return std::unexpected(menu.error());
  d.menu = std::move(*menu);

  // The second icon of process 4321 asks for org.kde.StatusNotifierItem-4321-2.
  d.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
               std::to_string(next_item_number++);
  GVariant* reply = g_dbus_connection_call_sync(
      d.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", d.bus_name.c_str(), 4u /* do not queue */),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!reply) return std::unexpected("could not take the tray item's bus name: " + take_error(error));
  guint32 owned = 0;
  g_variant_get(reply, "(u)", &owned);
  g_variant_unref(reply);
  // An answer of 1 means this connection now owns the name. If another one holds it, the bus
  // answers 3 instead of queueing the request, and create fails.
  if (owned != 1) return std::unexpected("the tray item's bus name " + d.bus_name + " is taken");
  d.name_owned = true;

  std::unique_ptr<TrayIcon> icon(new TrayIcon(std::move(impl)));
  if (auto shown = icon->register_with_watcher(); !shown) return std::unexpected(shown.error());
  return icon;
}

// Called by create and again whenever a tray appears, so it has to be repeatable. It changes
// nothing in the icon itself.
std::expected<void, std::string> TrayIcon::register_with_watcher() {
  Impl& d = *impl_;
  GError* error = nullptr;
  // Without auto-start the bus does not launch a watcher just because of this call; if none is
  // running, the call fails and the caller learns that there is no tray.
  GVariant* reply = g_dbus_connection_call_sync(
      d.bus, std::string(kWatcherName).c_str(), "/StatusNotifierWatcher",
      std::string(kWatcherName).c_str(), "RegisterStatusNotifierItem",
      g_variant_new("(s)", d.bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kCallTimeoutMs, nullptr, &error);
  if (!reply) return std::unexpected("no tray is available: " + take_error(error));
  g_variant_unref(reply);

  // A watcher without a host shows nothing: such an icon would hide the main window for good.
  reply = g_dbus_connection_call_sync(
      d.bus, std::string(kWatcherName).c_str(), "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", std::string(kWatcherName).c_str(), "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  if (!reply) return std::unexpected("no tray is available: " + take_error(error));
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // A value of another type counts as no host, since reading it as a boolean would be an error in
  // GLib.
  bool host = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
  if (!host) return std::unexpected(std::string("no tray is available: no tray host is registered"));
  return {};
}

// The exported menu gets the entries before the vector is moved into the options; the other way
// round it would be given a moved-from list.
std::expected<void, std::string> TrayIcon::set_menu(std::vector<TrayMenuEntry> menu) {
  impl_->menu->set_entries(menu);
  impl_->options.menu = std::move(menu);
  return {};
}

std::expected<void, std::string> TrayIcon::set_title(std::optional<std::string> title) {
  // Stored before the signal goes out, so that a host reading XAyatanaLabel in response gets the
  // new text. No title gives an empty label.
  impl_->label = title.value_or("");
  impl_->signal("XAyatanaNewLabel", g_variant_new("(ss)", impl_->label.c_str(), ""));
  impl_->signal("NewTitle");
  return {};
}

std::expected<TrayIcon*, std::string> TrayPlugin::create(App& app, TrayIconOptions options) {
  // The call hands back the lambda's result, so the lambda has finished by then and may capture
  // locals by reference.
  return app.main_thread().call([&]() -> std::expected<TrayIcon*, std::string> {
    // Checked before anything is exported, so a duplicate id leaves the existing icon untouched.
    if (icons_.contains(options.id)) return std::unexpected("a tray icon " + options.id + " already exists");
    auto icon = TrayIcon::create(std::move(options));
    if (!icon) return std::unexpected(icon.error());
    TrayIcon* raw = icon->get();
    icons_.emplace(raw->id(), std::move(*icon));
    return raw;
  });
}

// The pointer is borrowed: the map owns the icon, and exiting destroys it.
TrayIcon* TrayPlugin::by_id(std::string_view id) {
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second.get();
}

std::expected<void, std::string> TrayPlugin::initialize(App&) {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_) return {};  // no session bus: no tray will ever come
  // The first report of a watcher already present comes once the loop runs, after the icons of
  // the start-up were made; they register again only where the watcher is not the one they met.
  watch_ = g_bus_watch_name_on_connection(
      bus_, std::string(kWatcherName).c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
        auto& self = *static_cast<TrayPlugin*>(data);
        // The owner is a unique connection name such as :1.42, which tells a replaced watcher from
        // a second report of the same one.
        if (self.watcher_owner_ == owner) return;
        // True only if no report came before. A watcher that arrives after the name was reported
        // missing is not a first sight, so the icons do register with it.
        const bool first_sight = self.watcher_owner_.empty() && !self.watcher_seen_;
        self.watcher_seen_ = true;
        self.watcher_owner_ = owner;
        if (first_sight && !self.icons_.empty()) return;  // the icons registered with it already
        self.tray_appeared();
      },
      +[](GDBusConnection*, const gchar*, gpointer data) {
        auto& self = *static_cast<TrayPlugin*>(data);
        // GDBus also reports a name that was missing from the start; no tray has gone in that
        // case, so the callback stays silent.
        const bool was_there = !self.watcher_owner_.empty();
        self.watcher_seen_ = true;
        self.watcher_owner_.clear();
        if (was_there && self.on_tray_gone_) self.on_tray_gone_();
      },
      this, nullptr);
  // A watcher can run before any host does. This signal gives the icons another try when a host
  // arrives later, although the watcher's owner has not changed.
  host_signal_ = g_dbus_connection_signal_subscribe(
      bus_, nullptr, std::string(kWatcherName).c_str(), "StatusNotifierHostRegistered", "/StatusNotifierWatcher",
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
        static_cast<TrayPlugin*>(data)->tray_appeared();
      },
      this, nullptr);
  return {};
}

// A failed registration is dropped: the icon stays in the map and is tried again at the next
// appearance. The callback runs whatever the outcome.
void TrayPlugin::tray_appeared() {
  for (auto& [id, icon] : icons_) (void)icon->register_with_watcher();
  if (on_tray_appeared_) on_tray_appeared_();
}

// The subscriptions end before the icons are destroyed. Each icon holds its own reference to the
// connection, so bus_ can be released ahead of them.
void TrayPlugin::exiting(App&) {
  if (watch_) g_bus_unwatch_name(watch_);
  if (host_signal_) g_dbus_connection_signal_unsubscribe(bus_, host_signal_);
  watch_ = host_signal_ = 0;
  if (bus_) g_object_unref(bus_);
  bus_ = nullptr;
  icons_.clear();
}

}  // namespace shell::plugins

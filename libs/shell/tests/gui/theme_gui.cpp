// The application-wide theme on a private session bus: light and dark set the toolkit's dark
// preference, and "system" follows a stand-in settings portal's colour scheme, live.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

#include "shell/app.hpp"
#include "shell/theme.hpp"

namespace shell {
namespace {

constexpr const char* kPortalXml = R"xml(<node>
 <interface name="org.freedesktop.portal.Settings">
  <method name="Read">
   <arg name="namespace" type="s" direction="in"/><arg name="key" type="s" direction="in"/>
   <arg name="value" type="v" direction="out"/>
  </method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
 </interface>
</node>)xml";

// The desktop's settings portal, on a connection of its own.
class StandInPortal {
 public:
  explicit StandInPortal(guint32 scheme) : scheme_(scheme) {
    bus_ = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    node_ = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", node_->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        3000, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
  }
  ~StandInPortal() {
    g_dbus_node_info_unref(node_);
    g_object_unref(bus_);
  }

  void change(guint32 scheme) {
    scheme_ = scheme;
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                  "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(scheme)),
                                  nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<StandInPortal*>(data);
    // The older interface answers the value wrapped once more.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(self.scheme_))));
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint32 scheme_;
};

// Turns the loop until `done` holds, for at most five seconds.
template <class F>
bool pump_until(F done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

TEST(AppTheme, ExplicitThemesWinAndSystemFollowsThePortalLive) {
  StandInPortal portal(1);  // prefers dark
  AppConfig config;
  config.exit_with_window = "";
  auto built = Builder(std::move(config)).build();
  ASSERT_TRUE(built) << built.error();
  App& app = **built;
  ASSERT_FALSE(app_prefers_dark(app));

  set_app_theme(app, AppTheme::Light);
  EXPECT_FALSE(app_prefers_dark(app));
  // The portal's answer arrives through the loop; until then the start-up value stands.
  EXPECT_TRUE(pump_until([&] {
    set_app_theme(app, AppTheme::System);
    return app_prefers_dark(app);
  }));
  portal.change(2);  // prefers light
  EXPECT_TRUE(pump_until([&] { return !app_prefers_dark(app); }));
  set_app_theme(app, AppTheme::Dark);
  EXPECT_TRUE(app_prefers_dark(app));
  set_app_theme(app, AppTheme::System);
  EXPECT_FALSE(app_prefers_dark(app));
  portal.change(1);
  EXPECT_TRUE(pump_until([&] { return app_prefers_dark(app); }));
  portal.change(0);  // no preference: what the toolkit had at start-up
  EXPECT_TRUE(pump_until([&] { return !app_prefers_dark(app); }));
}

}  // namespace
}  // namespace shell

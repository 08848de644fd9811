/*
 * Applies the chosen light or dark theme through GTK's prefer-dark setting and follows the
 * desktop's preference over D-Bus. The first set_app_theme creates the ThemeState, which notes
 * GTK's start-up value, subscribes to the portal's changes and asks for the current preference.
 * The reply and later signals both end in take_scheme, which stores the preference and calls
 * apply. app_prefers_dark just reads the GTK setting back and creates no state.
 */
#include <gtk/gtk.h>

#include <optional>

#include "shell/app.hpp"
#include "shell/theme.hpp"

namespace shell {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// Lives in the managed state from the first theme call on; touched only on the main thread.
struct ThemeState {
  // GTK's value from before the first apply, used while the desktop states no preference.
  bool startup_dark = false;
  AppTheme chosen = AppTheme::System;
  std::optional<bool> desktop_dark;  // the portal's preference, once known and not "no preference"
  GDBusConnection* bus = nullptr;
  guint subscription = 0;

  ~ThemeState() {
    // The subscription holds a pointer to this object, so it has to end before the object does.
    if (bus && subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (bus) g_object_unref(bus);
  }

  void apply() const {
    bool dark = chosen == AppTheme::Dark;
    // An explicit choice ignores the desktop. With System, an empty desktop_dark and a
    // startup_dark of true give dark; a portal answer of 2 then turns it light.
    if (chosen == AppTheme::System) dark = desktop_dark.value_or(startup_dark);
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  }

  // 1 prefers dark, 2 prefers light, 0 (or anything else) states no preference.
  void take_scheme(GVariant* value) {
    // Takes over the caller's reference to value. The portal's Read reply wraps the setting in an
    // extra variant that the change signal lacks, so the loop peels off however many layers there
    // are and releases each outer one.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(value);
      g_variant_unref(value);
      value = inner;
    }
    if (!value) return;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
      const guint32 scheme = g_variant_get_uint32(value);
      // Going back to no preference clears the stored value, and apply then falls back to the
      // start-up one.
      desktop_dark = scheme == 1 ? std::optional(true) : scheme == 2 ? std::optional(false) : std::nullopt;
      apply();
    }
    g_variant_unref(value);
  }

  static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // g_variant_get needs a value that fits its format, so any other signature is dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    // The two strings are borrowed from parameters, but value is a new reference: take_scheme
    // releases it, or the branch below does for other settings.
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    if (g_strcmp0(ns, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) {
      static_cast<ThemeState*>(data)->take_scheme(value);
    } else if (value) {
      g_variant_unref(value);
    }
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (!answer) return;  // no portal, or no such setting: the start-up value stands
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    static_cast<ThemeState*>(data)->take_scheme(value);
    g_variant_unref(answer);
  }

  // Asks once and then listens; without a session bus the start-up value stands.
  void follow_desktop() {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    // Subscribing comes before the read, so a change made while the read is under way is still
    // noticed. The kAppearance argument filters signals by namespace, which leaves the key for
    // on_changed to check.
    subscription = g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath,
                                                      kAppearance, G_DBUS_SIGNAL_FLAGS_NONE, on_changed, this,
                                                      nullptr);
    // With no auto-start a portal that is not running is not launched. The call then fails, or
    // gives up after 2000 ms, and on_read leaves everything as it was.
    g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read", g_variant_new("(ss)", kAppearance, kColorScheme),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_read, this);
  }
};

ThemeState& theme_state(App& app) {
  if (auto* state = app.state().find<ThemeState>()) return *state;
  app.state().emplace<ThemeState>();
  auto& state = *app.state().find<ThemeState>();
  gboolean dark = FALSE;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  // This must be read before set_app_theme calls apply, which writes the same GTK property.
  state.startup_dark = dark;
  // D-Bus callbacks receive the address of this object, so it is called on the stored state and
  // not on a temporary.
  state.follow_desktop();
  return state;
}

}  // namespace

void set_app_theme(App& app, AppTheme theme) {
  app.main_thread().call([&app, theme] {
    auto& state = theme_state(app);
    state.chosen = theme;
    state.apply();
  });
}

bool app_prefers_dark(App& app) {
  // The call hands back the lambda's result, so the caller waits for the main thread. Without GTK
  // settings the answer is false.
  return app.main_thread().call([] {
    gboolean dark = FALSE;
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark == TRUE;
  });
}

}  // namespace shell

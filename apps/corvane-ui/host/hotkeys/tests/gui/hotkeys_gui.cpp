// The shortcuts against a real X server: XTest presses reach the grabs from another client,
// a key held down acts once, and a key another client holds is refused.
// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "hotkeys/app_hotkeys.hpp"
#include "shell/plugins/global_shortcut.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace hotkeys {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A second client: types through XTest and holds grabs of its own.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  // XSync waits until the server has handled the fake event, so presses and releases reach the
  // grabs in the order they are typed here.
  void key(unsigned keycode, bool down) {
    XTestFakeKeyEvent(display_, keycode, down ? True : False, 0);
    XSync(display_, False);
  }
  unsigned sym(KeySym s) { return XKeysymToKeycode(display_, s); }
  // Ctrl+Alt+<evdev key> pressed and released; `hold` keeps the key down meanwhile.
  void chord(unsigned evdev, std::chrono::milliseconds hold = 0ms, bool extra_press = false) {
    key(sym(XK_Control_L), true);
    key(sym(XK_Alt_L), true);
    // X keycodes on an evdev server are the evdev code plus 8: KEY_T is 20, so the server sees
    // keycode 28.
    key(evdev + 8, true);
    if (extra_press) key(evdev + 8, true);
    std::this_thread::sleep_for(hold);
    key(evdev + 8, false);
    key(sym(XK_Alt_L), false);
    key(sym(XK_Control_L), false);
  }
  void grab(unsigned evdev, unsigned modifiers) {
    XGrabKey(display_, static_cast<int>(evdev + 8), modifiers, DefaultRootWindow(display_), False,
             GrabModeAsync, GrabModeAsync);
    // Without the sync the grab could still sit in this client's buffer when the app asks for the
    // same key.
    XSync(display_, False);
  }

 private:
  Display* display_;
};

template <class F>
bool eventually(F condition) {
  // Polls up to 200 times with 20 ms pauses, about four seconds, then tries once more, so a slow
  // server delays a passing test instead of failing it.
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

TEST(HotkeysOnX11, PressesSurfaceTheWindowEmitOnceAndForeignGrabsAreRefused) {
  auto home = fs::temp_directory_path() / ("hotkeys-gui-" + std::to_string(::getpid()));
  fs::create_directories(home);
  // The variables are set before the shell is built and the script thread starts, so the code
  // under test finds the temporary home from its first read.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

  std::mutex mutex;
  std::vector<std::string> emitted;
  // Atomic because the script thread writes it while a registration pass may read it on another
  // thread.
  std::atomic<bool> known{false};
  HotkeyStatusStore store;
  std::optional<HotkeyHost> host;

  shell::AppConfig config;
  config.windows.push_back(shell::WindowConfig{.label = "main", .title = "main", .visible = false});
  shell::Builder builder(std::move(config));
  builder.plugin(std::make_unique<shell::plugins::GlobalShortcutPlugin>());
  builder.setup([&](shell::App& app) -> std::expected<void, std::string> {
    PressHost press = app_press_host(app);
    press.emit = [&](std::string_view event,
                     const nlohmann::ordered_json& payload) -> std::expected<void, std::string> {
      std::lock_guard lock(mutex);
      emitted.push_back(std::string(event) + " " + payload.dump());
      return {};
    };
    host = app_hotkey_host(app, &store, [&] { return known.load(); }, std::move(press));
    apply_hotkeys(*host);
    return {};
  });
  auto built = builder.build();
  ASSERT_TRUE(built) << built.error();
  shell::App& app = **built;
  auto emitted_copy = [&] {
    std::lock_guard lock(mutex);
    return emitted;
  };

  // app.run() holds the test's own thread until app.exit(), so the typing and the checks run
  // beside it.
  std::thread script([&] {
    OtherClient other;
    ASSERT_TRUE(other.ok());
    auto* main = app.window("main");
    EXPECT_FALSE(*main->is_visible());
    EXPECT_EQ(store.entries.size(), 4u);
    EXPECT_TRUE(store.entries[0].registered);

    // Ctrl+Alt+T is withheld without a Tallowmere: pressing it does nothing.
    other.chord(KEY_T);
    // T is typed before C on purpose: once C has made the window visible, a wrongly grabbed T has
    // had its chance to emit, and the check for no events means something.
    other.chord(KEY_C);
    EXPECT_TRUE(eventually([&] { return *main->is_visible(); }));
    EXPECT_TRUE(emitted_copy().empty());

    known = true;
    apply_hotkeys(*host);  // from a worker thread, as the preferences follower does
    EXPECT_TRUE(store.entries[1].registered);

    other.chord(KEY_T, 900ms, true);  // held past the server's repeat delay, and pressed twice
    EXPECT_TRUE(eventually([&] { return !emitted_copy().empty(); }));
    // Leaves time for a wrong second emit to arrive; the comparison after it demands exactly one.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(emitted_copy(), (std::vector<std::string>{"hotkeys://action \"timer.toggle\""}));

    // With Caps Lock on the shortcut still works.
    other.key(other.sym(XK_Caps_Lock), true);
    other.key(other.sym(XK_Caps_Lock), false);
    other.chord(KEY_W);
    EXPECT_TRUE(eventually([&] { return emitted_copy().size() == 2; }));
    // Caps Lock is a toggle, so a second press puts the server back as it was.
    other.key(other.sym(XK_Caps_Lock), true);
    other.key(other.sym(XK_Caps_Lock), false);

    // X gives only one client a passive grab for a given key, modifier set and window, so the
    // app's later request for Ctrl+Alt+K has to fail.
    other.grab(KEY_K, ControlMask | Mod1Mask);
    auto list = hotkeys_set(*host, "focus.toggleProfile", "Ctrl+Alt+K");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ((*list)[3]["registered"], false);
    EXPECT_EQ((*list)[3]["error"],
              "This shortcut is already used by another app or a system shortcut. Choose a "
              "different combination.");
    EXPECT_EQ((*list)[1]["registered"], true);  // the rest of the pass went on

    auto* plugin = app.plugin<shell::plugins::GlobalShortcutPlugin>();
    auto direct = app.main_thread().call([&] {
      // Asking the plugin directly shows its own texts, which the status list replaces with a
      // general message. Another client holds Ctrl+Alt+K, while this plugin itself registered
      // Ctrl+Alt+C, so the two errors differ.
      auto foreign = plugin->register_shortcut("Ctrl+Alt+K", [](shell::plugins::ShortcutState) {});
      auto twice = plugin->register_shortcut("Ctrl+Alt+C", [](shell::plugins::ShortcutState) {});
      return std::pair{foreign, twice};
    });
    ASSERT_FALSE(direct.first);
    EXPECT_EQ(direct.first.error(), shell::plugins::kTakenText);
    ASSERT_FALSE(direct.second);
    EXPECT_EQ(direct.second.error(), shell::plugins::kAlreadyRegisteredText);
    app.exit(0);
  });
  EXPECT_EQ(app.run(), 0);
  // The script uses the locals above by reference, so it must end before they go out of scope and
  // before the home folder is removed.
  script.join();
  fs::remove_all(home);
}

TEST(HotkeysOnX11, WithoutADisplayEveryRegistrationSaysWhy) {
  auto grabber = shell::plugins::KeyGrabber::open(":9999");
  ASSERT_FALSE(grabber);
  EXPECT_EQ(grabber.error(), shell::plugins::kNoDisplayText);
  // This plugin is never handed to a builder, so registering must fail with the no-display text.
  shell::plugins::GlobalShortcutPlugin unstarted;
  auto refused = unstarted.register_shortcut("Ctrl+Alt+C", [](shell::plugins::ShortcutState) {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), shell::plugins::kNoDisplayText);
}

}  // namespace
}  // namespace hotkeys

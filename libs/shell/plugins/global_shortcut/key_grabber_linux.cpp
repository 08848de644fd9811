#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "shell/plugins/global_shortcut.hpp"

namespace shell::plugins {
namespace {

// Xlib reports protocol errors through one process-wide handler; a grab installs this one for
// the length of its round trip and reads what it caught.
struct ErrorCapture {
  Display* display = nullptr;
  bool access_denied = false;
  bool other = false;
};
thread_local ErrorCapture* capture = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  if (capture && display == capture->display) {
    if (error->error_code == BadAccess) capture->access_denied = true;
    else capture->other = true;
  }
  return 0;
}

struct Masks {
  unsigned alt = Mod1Mask;
  unsigned super = Mod4Mask;
  unsigned num_lock = Mod2Mask;
  unsigned scroll_lock = 0;
};

// Which ModN bit carries Alt, Super and the lock keys depends on the server's modifier map.
Masks read_masks(Display* display) {
  Masks masks;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return masks;
  auto mask_of = [&](KeySym sym) -> unsigned {
    KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0) return 0;
    for (int m = 0; m < 8; ++m)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (map->modifiermap[m * map->max_keypermod + k] == code) return 1u << m;
    return 0;
  };
  if (unsigned m = mask_of(XK_Alt_L)) masks.alt = m;
  if (unsigned m = mask_of(XK_Super_L)) masks.super = m;
  if (unsigned m = mask_of(XK_Num_Lock)) masks.num_lock = m;
  masks.scroll_lock = mask_of(XK_Scroll_Lock);
  XFreeModifiermap(map);
  return masks;
}

class X11KeyGrabber final : public KeyGrabber {
 public:
  explicit X11KeyGrabber(Display* display)
      : display_(display), root_(DefaultRootWindow(display)), masks_(read_masks(display)) {
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    // No key events are selected on the root window: the grabs deliver their own keys, and a
    // selection there would also bring the keystrokes typed into other programs' windows.
  }
  ~X11KeyGrabber() override {
    ungrab_all();
    XCloseDisplay(display_);
  }

  std::expected<void, std::string> grab(const Accelerator& accelerator,
                                        ShortcutHandler handler) override {
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(display_, &min_code, &max_code);
    // X keycodes of the evdev driver are the kernel's input codes shifted by 8.
    int code = static_cast<int>(accelerator.evdev) + 8;
    if (code < min_code || code > max_code)
      return std::unexpected("the key " + accelerator.code + " does not exist on this keyboard");
    Key key{static_cast<unsigned>(code), modifier_mask(accelerator.modifiers)};
    if (grabs_.contains(key)) return std::unexpected(std::string(kAlreadyRegisteredText));

    ErrorCapture caught{display_};
    capture = &caught;
    auto previous = XSetErrorHandler(on_x_error);
    for (unsigned variant : lock_variants())
      XGrabKey(display_, static_cast<int>(key.code), key.modifiers | variant, root_, False,
               GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    capture = nullptr;
    if (caught.access_denied || caught.other) {
      release(key);
      if (caught.access_denied) return std::unexpected(std::string(kTakenText));
      return std::unexpected("the X server refused the key grab of " + accelerator.code);
    }
    grabs_.emplace(key, std::move(handler));
    return {};
  }

  void ungrab_all() override {
    for (const auto& [key, handler] : grabs_) release(key);
    grabs_.clear();
    held_.clear();
    XSync(display_, False);
  }

  int connection_fd() const override { return ConnectionNumber(display_); }

  void dispatch() override {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      unsigned code = event.xkey.keycode;
      if (event.type == KeyPress) {
        Key key{code, event.xkey.state & relevant_mask()};
        auto it = grabs_.find(key);
        if (it == grabs_.end()) continue;
        // Auto-repeat sends further presses of a key that is still down.
        if (!held_.emplace(code, key).second) continue;
        auto handler = it->second;
        handler(ShortcutState::Pressed);
      } else {
        auto held = held_.find(code);
        if (held == held_.end()) continue;
        Key key = held->second;
        held_.erase(held);
        if (auto it = grabs_.find(key); it != grabs_.end()) {
          auto handler = it->second;
          handler(ShortcutState::Released);
        }
      }
    }
  }

 private:
  struct Key {
    unsigned code;
    unsigned modifiers;
    auto operator<=>(const Key&) const = default;
  };

  unsigned modifier_mask(std::uint8_t modifiers) const {
    unsigned mask = 0;
    if (modifiers & kShift) mask |= ShiftMask;
    if (modifiers & kControl) mask |= ControlMask;
    if (modifiers & kAlt) mask |= masks_.alt;
    if (modifiers & kSuper) mask |= masks_.super;
    return mask;
  }
  unsigned relevant_mask() const { return ShiftMask | ControlMask | masks_.alt | masks_.super; }

  // Caps Lock, Num Lock and Scroll Lock must not stop a shortcut from working, so each grab is
  // made for every combination of them.
  std::vector<unsigned> lock_variants() const {
    std::vector<unsigned> locks{LockMask, masks_.num_lock};
    if (masks_.scroll_lock) locks.push_back(masks_.scroll_lock);
    std::vector<unsigned> variants{0};
    for (unsigned lock : locks) {
      if (lock == 0) continue;
      auto n = variants.size();
      for (std::size_t i = 0; i < n; ++i) variants.push_back(variants[i] | lock);
    }
    return variants;
  }

  void release(const Key& key) {
    for (unsigned variant : lock_variants())
      XUngrabKey(display_, static_cast<int>(key.code), key.modifiers | variant, root_);
  }

  Display* display_;
  ::Window root_;
  Masks masks_;
  std::map<Key, ShortcutHandler> grabs_;
  std::map<unsigned, Key> held_;  // keycode of a pressed shortcut key to its grab
};

}  // namespace

std::expected<std::unique_ptr<KeyGrabber>, std::string> KeyGrabber::open(std::string_view name) {
  std::string text(name);
  Display* display = XOpenDisplay(text.empty() ? nullptr : text.c_str());
  if (!display) return std::unexpected(std::string(kNoDisplayText));
  return std::make_unique<X11KeyGrabber>(display);
}

}  // namespace shell::plugins

/*
 * Turns the saved shortcut bindings into system-wide registrations and keeps a status list of the
 * result. Start-up and the set and reset commands end in the same kind of pass, which clears the
 * old registrations, tries the actions in order and replaces the stored entries. The commands
 * write the settings file before that pass, so a combination the system refuses stays saved and
 * appears as an error in the status list instead of failing the command. Presses come back through
 * `on_hotkey_pressed`.
 */
#include "hotkeys/hotkeys.hpp"

#include "platform/ascii.hpp"
#include "platform/log.hpp"
#include "platform/utf8.hpp"

namespace hotkeys {
namespace {

constexpr std::string_view kNoStoreText = "the shortcut status store is not set up";
using platform::settings::HotkeyBindings;

struct ActionInfo {
  std::string_view id;
  std::string_view label;
  std::string_view default_accelerator;
};

// Indexed by the enum value, so the rows must keep the order of `HotkeyAction`: `WordometerToggle`
// is 2 and picks the "wordometer.toggle" row.
constexpr ActionInfo kInfo[] = {
    {"open-corvane", "Open Quillmoor Corvane", "Ctrl+Alt+C"},
    {"timer.toggle", "Start/stop timer", "Ctrl+Alt+T"},
    {"wordometer.toggle", "Start/stop wordometer", "Ctrl+Alt+W"},
    {"focus.toggleProfile", "Toggle Focus Profile", "Ctrl+Alt+F"},
};

const ActionInfo& info(HotkeyAction action) { return kInfo[static_cast<std::size_t>(action)]; }

// Unicode white space at both ends, as the page may send any of it; texts come from JSON, so
// they are valid UTF-8.
std::string trim(std::string_view s) { return std::string(platform::utf8::trim_white_space(s)); }

// A host without the callback counts as not knowing one, so its device actions are withheld.
bool known(HotkeyHost& host) { return host.tallowmere_known && host.tallowmere_known(); }

// The host's environment and file calls, the real ones when it names none.
const platform::Environment& env_of(const HotkeyHost& host) {
  return host.env ? *host.env : platform::process_environment();
}
platform::FsOps& fs_of(const HotkeyHost& host) {
  return host.fs ? *host.fs : platform::system_fs_ops();
}

// A pass and the store's replacement, as one unit where the registrations live. `bindings`
// is asked inside that unit, so a pass never registers what an earlier-queued read saw.
void run_pass_and_store(HotkeyHost& host, const std::function<HotkeyBindings()>& bindings) {
  auto pass = [&] {
    auto registrar = host.make_registrar();
    auto entries = register_hotkeys(*registrar, bindings(), known(host));
    store_hotkey_statuses(*host.store, entries);
  };
  // A host that names no runner gets the pass on the calling thread.
  if (host.run_pass) host.run_pass(pass);
  else pass();
}

// The bindings of the file, creating or repairing it; the defaults when even that fails.
HotkeyBindings load_bindings(HotkeyHost& host) {
  // Either failure below is logged and answered with the defaults, so the pass still has bindings
  // to register.
  auto paths = platform::resolve_user_paths(env_of(host));
  if (!paths) {
    platform::log::warn(kLogTarget, "could not load settings for hotkeys; using defaults",
                        {{"error", platform::settings::SettingsError::paths(paths.error()).text()}});
    return HotkeyBindings::defaults();
  }
  auto loaded = platform::settings::load_or_create(*paths, fs_of(host));
  if (!loaded) {
    platform::log::warn(kLogTarget, "could not load settings for hotkeys; using defaults",
                        {{"error", loaded.error().text()}});
    return HotkeyBindings::defaults();
  }
  return loaded->hotkeys;
}

// Resolves the paths and makes the directories a save needs. A failure is returned rather than
// replaced by defaults, since a command has to tell its caller that nothing was saved.
std::expected<platform::UserPaths, std::string> settings_paths(HotkeyHost& host) {
  auto paths = platform::resolve_user_paths(env_of(host));
  if (!paths) return std::unexpected(platform::settings::SettingsError::paths(paths.error()).text());
  if (auto made = platform::ensure_user_dirs(*paths, fs_of(host)); !made)
    return std::unexpected(platform::settings::SettingsError::paths(made.error()).text());
  return *paths;
}

// Steps shared by set and reset: change the file under its lock, then a full pass.
CommandResult change_and_register(HotkeyHost& host,
                                  const std::function<void(HotkeyBindings&)>& change) {
  if (!host.store) return std::unexpected(std::string(kNoStoreText));
  auto paths = settings_paths(host);
  if (!paths) return std::unexpected(paths.error());
  auto saved = platform::settings::update(
      *paths, [&](platform::settings::UserSettings& s) { change(s.hotkeys); }, fs_of(host));
  // Returns before the pass, so a failed save leaves the current registrations and the status list
  // as they were.
  if (!saved) return std::unexpected(saved.error().text());
  run_pass_and_store(host, [&] { return saved->hotkeys; });
  return hotkey_statuses(*host.store);
}

}  // namespace

std::string_view action_id(HotkeyAction action) { return info(action).id; }
std::string_view action_label(HotkeyAction action) { return info(action).label; }
std::string_view default_accelerator(HotkeyAction action) {
  return info(action).default_accelerator;
}

std::optional<HotkeyAction> action_from_id(std::string_view id) {
  for (auto action : kActions)
    if (action_id(action) == id) return action;
  return std::nullopt;
}

bool is_device_action(HotkeyAction action) { return action != HotkeyAction::OpenCorvane; }

std::string& binding(HotkeyBindings& b, HotkeyAction action) {
  switch (action) {
    case HotkeyAction::OpenCorvane: return b.open_corvane;
    case HotkeyAction::TimerToggle: return b.timer_toggle;
    case HotkeyAction::WordometerToggle: return b.wordometer_toggle;
    // Leaves the switch for the final return, which also gives the function a result for a value
    // outside the enum.
    case HotkeyAction::FocusToggleProfile: break;
  }
  return b.focus_toggle_profile;
}

const std::string& binding(const HotkeyBindings& b, HotkeyAction action) {
  // The cast only lets both overloads share one switch; the other overload hands out a reference
  // and changes nothing itself.
  return binding(const_cast<HotkeyBindings&>(b), action);
}

std::array<HotkeyRegistration, 4> register_hotkeys(HotkeyRegistrar& registrar,
                                                   const HotkeyBindings& bindings,
                                                   bool tallowmere_known) {
  // A failure here is only logged: the actions are still tried, and each entry reports its own
  // outcome.
  if (auto cleared = registrar.unregister_all(); !cleared)
    platform::log::warn(kLogTarget, "global hotkeys: unregister_all failed; continuing",
                        {{"error", cleared.error()}});
  std::array<HotkeyRegistration, 4> entries{};
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    auto action = kActions[i];
    auto& entry = entries[i];
    entry.action = action;
    // Trimmed here as well as in `hotkeys_set`, because text in the settings file need not have
    // come through that command.
    entry.accelerator = trim(binding(bindings, action));
    // Device actions wait for a Tallowmere, whether or not they have a text.
    entry.withheld = is_device_action(action) && !tallowmere_known;
    // Withheld and empty entries stay unregistered without an error; a withheld one keeps its text
    // for the status list.
    if (entry.withheld || entry.accelerator.empty()) continue;
    bool duplicate = false;
    // Only an entry already registered in this pass can block a text. With "Ctrl+Alt+T" on the
    // timer (index 1) and "ctrl+alt+t" on the wordometer (index 2), the timer registers and the
    // wordometer gets the duplicate error. Had the timer been refused, the wordometer's text would
    // still go to the registrar.
    for (std::size_t j = 0; j < i && !duplicate; ++j)
      duplicate = entries[j].registered &&
                  platform::ascii::equal_ignoring_case(entries[j].accelerator, entry.accelerator);
    if (duplicate) {
      entry.error = std::string(kDuplicateText);
      continue;
    }
    std::string id(action_id(action));
    if (auto done = registrar.register_shortcut(entry.accelerator, action); done) {
      entry.registered = true;
      platform::log::info(kLogTarget, "global hotkey registered",
                          {{"action", id}, {"accelerator", entry.accelerator}});
    } else {
      // The status carries a fixed text for the user, while the registrar's own message goes only
      // to the log.
      entry.error = std::string(kRefusedText);
      platform::log::warn(kLogTarget, "global hotkey registration refused",
                          {{"action", id}, {"accelerator", entry.accelerator},
                           {"error", done.error()}});
    }
  }
  return entries;
}

void store_hotkey_statuses(HotkeyStatusStore& store, std::span<const HotkeyRegistration> entries) {
  std::lock_guard lock(store.mutex);
  store.entries.assign(entries.begin(), entries.end());
}

nlohmann::ordered_json hotkey_statuses(HotkeyStatusStore& store) {
  // The entries are copied under the lock and the JSON is built afterwards, so a pass waiting to
  // store its result is held up only for the copy.
  std::vector<HotkeyRegistration> entries;
  {
    std::lock_guard lock(store.mutex);
    entries = store.entries;
  }
  auto list = nlohmann::ordered_json::array();
  for (const auto& e : entries) {
    nlohmann::ordered_json status;
    status["id"] = action_id(e.action);
    status["label"] = action_label(e.action);
    status["accelerator"] = e.accelerator;
    status["defaultAccelerator"] = default_accelerator(e.action);
    status["registered"] = e.registered;
    // The key is present even without an error, as null, so each entry has the same shape.
    status["error"] = e.error ? nlohmann::ordered_json(*e.error) : nlohmann::ordered_json(nullptr);
    status["withheld"] = e.withheld;
    list.push_back(std::move(status));
  }
  return list;
}

void apply_hotkeys(HotkeyHost& host) {
  if (!host.store) return;
  // Read where the pass runs: a binding saved by a command while this pass waited its turn
  // is then the one registered, not the text the file held before.
  run_pass_and_store(host, [&] { return load_bindings(host); });
  // The status event follows the pass, so the page hears of the new entries; if sending fails, the
  // registrations stay in place.
  if (!host.emit) return;
  if (auto sent = host.emit(kStatusEvent, hotkey_statuses(*host.store)); !sent)
    platform::log::warn(kLogTarget, "failed to send the hotkey statuses to the front-end",
                        {{"error", sent.error()}});
}

CommandResult hotkeys_get(HotkeyHost& host) {
  // Reading without a store gives an empty list, while changing a binding without one is an error.
  if (!host.store) return nlohmann::ordered_json::array();
  return hotkey_statuses(*host.store);
}

CommandResult hotkeys_set(HotkeyHost& host, std::string_view id, std::string_view accelerator) {
  if (!host.store) return std::unexpected(std::string(kNoStoreText));
  auto action = action_from_id(id);
  if (!action) return std::unexpected("unknown hotkey action: " + std::string(id));
  // The trimmed text is what gets checked and saved: " Ctrl+Alt+T " becomes "Ctrl+Alt+T". An empty
  // result skips the parser and clears the binding, which leaves the action unregistered without
  // an error.
  auto text = trim(accelerator);
  if (!text.empty() && host.check_accelerator) {
    // Rejected before the file is touched, so text that does not parse changes neither the saved
    // binding nor the current registrations.
    if (auto problem = host.check_accelerator(text))
      return std::unexpected("unrecognized shortcut \"" + text + "\": " + *problem);
  }
  return change_and_register(host, [&](HotkeyBindings& b) { binding(b, *action) = text; });
}

CommandResult hotkeys_reset(HotkeyHost& host) {
  // Assigns the whole set in one update, so the actions return to their defaults together and need
  // a single pass.
  return change_and_register(host, [](HotkeyBindings& b) { b = HotkeyBindings::defaults(); });
}

void on_hotkey_pressed(PressHost& host, HotkeyAction action, bool pressed) {
  // The handler is told of releases too; acting on both would run a toggle twice for one
  // keystroke.
  if (!pressed) return;
  std::string id(action_id(action));
  platform::log::info(kLogTarget, "global hotkey pressed", {{"action", id}});
  // Opening is handled on this side and not sent to the page. The other actions go out as their
  // id, for example "timer.toggle".
  if (action == HotkeyAction::OpenCorvane) {
    if (host.surface_main) host.surface_main();
    return;
  }
  if (!host.emit) return;
  if (auto sent = host.emit(kActionEvent, nlohmann::ordered_json(id)); !sent)
    platform::log::warn(kLogTarget, "failed to forward hotkey action to the front-end",
                        {{"action", id}, {"error", sent.error()}});
}

}  // namespace hotkeys

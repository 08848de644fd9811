#pragma once
// The four system-wide shortcuts: which actions exist, one registration pass over a registrar,
// the status list the preferences page reads, and the commands that change the bindings.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs_ops.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"

namespace hotkeys {

inline constexpr std::string_view kLogTarget = "corvane_ui_lib::hotkeys";
inline constexpr std::string_view kActionEvent = "hotkeys://action";
inline constexpr std::string_view kStatusEvent = "hotkeys://status";

inline constexpr std::string_view kDuplicateText =
    "This shortcut is already assigned to another Corvane action.";
inline constexpr std::string_view kRefusedText =
    "This shortcut is already used by another app or a system shortcut. Choose a different "
    "combination.";

// In registration order; the value is the byte a shortcut's handler carries.
enum class HotkeyAction : std::uint8_t {
  OpenCorvane = 0,
  TimerToggle = 1,
  WordometerToggle = 2,
  FocusToggleProfile = 3,
};
inline constexpr std::array<HotkeyAction, 4> kActions = {
    HotkeyAction::OpenCorvane, HotkeyAction::TimerToggle, HotkeyAction::WordometerToggle,
    HotkeyAction::FocusToggleProfile};

std::string_view action_id(HotkeyAction action);
std::string_view action_label(HotkeyAction action);
std::string_view default_accelerator(HotkeyAction action);
// Exact and case-sensitive.
std::optional<HotkeyAction> action_from_id(std::string_view id);
bool is_device_action(HotkeyAction action);

std::string& binding(platform::settings::HotkeyBindings& bindings, HotkeyAction action);
const std::string& binding(const platform::settings::HotkeyBindings& bindings,
                           HotkeyAction action);

struct HotkeyRegistration {
  HotkeyAction action;
  std::string accelerator;  // the trimmed text that was applied; empty when none
  std::optional<std::string> error;
  bool registered = false;
  bool withheld = false;
  bool operator==(const HotkeyRegistration&) const = default;
};

// What a pass drives: the global-shortcut plug-in, or a fake in tests. Errors are texts for
// the log only.
class HotkeyRegistrar {
 public:
  virtual ~HotkeyRegistrar() = default;
  virtual std::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                             HotkeyAction action) = 0;
  virtual std::expected<void, std::string> unregister_all() = 0;
};

// One registration pass: unregisters everything, then registers the four actions in order.
std::array<HotkeyRegistration, 4> register_hotkeys(
    HotkeyRegistrar& registrar, const platform::settings::HotkeyBindings& bindings,
    bool tallowmere_known);

// The entries of the latest finished pass; empty before the first.
struct HotkeyStatusStore {
  std::mutex mutex;
  std::vector<HotkeyRegistration> entries;
};

void store_hotkey_statuses(HotkeyStatusStore& store, std::span<const HotkeyRegistration> entries);
// The status list: one object per entry {id, label, accelerator, defaultAccelerator,
// registered, error, withheld}, in the store's order.
nlohmann::ordered_json hotkey_statuses(HotkeyStatusStore& store);

// Sends an event with its payload to every window of the page.
using EmitFn = std::function<std::expected<void, std::string>(
    std::string_view event, const nlohmann::ordered_json& payload)>;

// What the passes and commands reach besides their arguments.
struct HotkeyHost {
  HotkeyStatusStore* store = nullptr;  // none: the shortcuts were never set up
  std::function<std::unique_ptr<HotkeyRegistrar>()> make_registrar;
  std::function<bool()> tallowmere_known;
  // The plug-in's parser: none when the text is a shortcut, else its message.
  std::function<std::optional<std::string>(std::string_view)> check_accelerator;
  // Runs a whole pass where the registrations live (the main thread) and waits for it, so that
  // two passes never interleave and the store always matches what is registered.
  std::function<void(const std::function<void()>&)> run_pass;
  EmitFn emit;
  const platform::Environment* env = nullptr;  // where the settings file is found
  platform::FsOps* fs = nullptr;
};

// The start-up and re-apply path: loads the bindings (creating or repairing the file), runs a
// pass, stores it and sends the status list as "hotkeys://status".
void apply_hotkeys(HotkeyHost& host);

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
CommandResult hotkeys_get(HotkeyHost& host);
CommandResult hotkeys_set(HotkeyHost& host, std::string_view action_id,
                          std::string_view accelerator);
CommandResult hotkeys_reset(HotkeyHost& host);

// A press or release of a registered shortcut.
struct PressHost {
  std::function<void()> surface_main;
  EmitFn emit;
};
void on_hotkey_pressed(PressHost& host, HotkeyAction action, bool pressed);

}  // namespace hotkeys

/*
 * Holds the commands the page can call: small functions that turn a checked call into a JSON
 * answer or an error text, and the table that names them. `command_dispatch` finds the row by
 * name, applies its argument rules, then runs the body at once or through `host.spawn`, and
 * `answer` settles the responder. Bodies look up what they share, such as paths, the log ring or
 * the pending update, by type in `host.state`, and must cope with a piece that is not there. They
 * read required arguments without testing them, so a row's rules and its body must change
 * together.
 */
#include "host_app/commands.hpp"

#include <array>
#include <chrono>

#include "host_app/state.hpp"
#include "host_dialogs/dialogs.hpp"
#include "hotkeys/hotkeys.hpp"
#include "host_lifecycle/commands.hpp"
#include "host_ipc/openers.hpp"
#include "host_logging/commands.hpp"
#include "ipc_client/loopback_listener.hpp"
#include "host_preferences/onboarding.hpp"
#include "host_updates/install.hpp"
#include "host_share/share.hpp"
#include "host_updates/recovery.hpp"
#include "host_updates/settings_commands.hpp"
#include "platform/crash_scrub.hpp"
#include "platform/discovery.hpp"
#include "platform/ui_error_report.hpp"
#include "platform/utf8.hpp"

namespace host_app {
namespace {

using K = ArgKind;
// Rules are checked in the order written, so with several bad arguments the first one listed is
// the one reported. The bodies repeat these key strings, so a renamed key has to change in both
// places.
constexpr ArgRule kHotkeysSet[] = {{"actionId", K::Text}, {"accelerator", K::Text}};
constexpr ArgRule kWhich[] = {{"which", K::Text}};
constexpr ArgRule kMaxLines[] = {{"maxLines", K::OptionalU32}};
constexpr ArgRule kConsole[] = {{"level", K::Text}, {"message", K::Text}};
constexpr ArgRule kReport[] = {{"report", K::UiErrorReport}};
constexpr ArgRule kComplete[] = {{"complete", K::Boolean}};
constexpr ArgRule kFirmware[] = {{"firmwareUpdateInFlight", K::Boolean}};
constexpr ArgRule kChannel[] = {{"channel", K::Channel}};
constexpr ArgRule kEnabled[] = {{"enabled", K::Boolean}};
constexpr ArgRule kUntil[] = {{"untilUnixSecs", K::I64}};
constexpr ArgRule kWpm[] = {{"wpm", K::OptionalU32}};
constexpr ArgRule kShareImage[] = {
    {"stem", K::Text}, {"pngBase64", K::Text}, {"destination", K::ShareDestination}};
constexpr ArgRule kShareSheet[] = {{"path", K::Text}, {"title", K::Text}};
constexpr ArgRule kPath[] = {{"path", K::Text}};
constexpr ArgRule kUrl[] = {{"url", K::Text}};
constexpr ArgRule kChooseSave[] = {
    {"title", K::Text}, {"suggestedName", K::Text}, {"filterName", K::Text}, {"extensions", K::TextList}};
constexpr ArgRule kChooseOpen[] = {{"title", K::Text}, {"filterName", K::Text}, {"extensions", K::TextList}};
constexpr ArgRule kChooseFolder[] = {{"title", K::Text}};
constexpr ArgRule kWriteChosen[] = {{"path", K::Text}, {"text", K::Text}};

using Result = CommandAnswer;

Result host_os(CommandHost&, const shell::CommandCall&) { return "linux"; }

Result get_install_id(CommandHost& host, const shell::CommandCall& call) {
  auto* state = host.state.find<AppState>();
  if (!state) return std::unexpected(state_not_managed_text(call.command, "state"));
  return state->install_id.text();
}

Result daemon_ws_endpoint(CommandHost& host, const shell::CommandCall&) {
  // Read afresh every time: the service rewrites the file whenever it starts.
  auto record = platform::read_discovery(host.env);
  // No record, or a record without a websocket address, is answered with null rather than an
  // error, so the page can tell "no endpoint yet" from a refused address.
  if (!record || !record->ws_url) return nullptr;
  // The page sends the token to this address: only when it is this user's own listener.
  if (auto checked = ipc_client::check_websocket_address(*record->ws_url); !checked)
    return std::unexpected(checked.error());
  nlohmann::ordered_json endpoint;
  endpoint["url"] = *record->ws_url;
  // The key is present even when the record has no token; its value is then null.
  endpoint["token"] = record->token ? nlohmann::ordered_json(*record->token) : nullptr;
  return endpoint;
}

Result surface_main_window(CommandHost& host, const shell::CommandCall&) {
  host.surface_main();
  return nullptr;
}

Result ui_logs_tail(CommandHost& host, const shell::CommandCall& call) {
  auto* log = host.state.find<UiLog>();
  // A `UiLog` whose ring is not set is treated just like a missing one, since the next line
  // dereferences the ring.
  if (!log || !log->ring) return std::unexpected(state_not_managed_text(call.command, "log"));
  return host_logging::ui_logs_tail(*log->ring, call.args);
}

// Null whatever becomes of the report: the page learns nothing of its fate.
Result report_ui_error(CommandHost& host, const shell::CommandCall& call) {
  auto* reports = host.state.find<UiErrorReports>();
  auto* state = host.state.find<AppState>();
  // The order matters: `take` runs only once both pieces of state are found, but before the
  // reporter is checked, so a report counts against the limit even when there is no reporter to
  // receive it.
  if (!reports || !state || !reports->limit.take() || !state->crash_reports) return nullptr;
  // The dispatcher has read the argument with the same reader.
  auto report = platform::crash::read_ui_error_report(platform::json::from_json(call.args.at("report")));
  // The report is sanitized before `capture` sees it, so the raw text from the page does not reach
  // the reporter.
  state->crash_reports->capture(platform::crash::sanitize_ui_error_report(*report));
  return nullptr;
}

Result telemetry_disclosure(CommandHost&, const shell::CommandCall&) {
  auto texts = nlohmann::ordered_json::array();
  for (auto text : platform::crash::kTelemetryDisclosure) texts.push_back(text);
  return texts;
}

Result ui_console_log(CommandHost& host, const shell::CommandCall& call) {
  auto* log = host.state.find<UiLog>();
  if (!log || !log->ring) return std::unexpected(state_not_managed_text(call.command, "log"));
  // The window label comes from the call and not from the arguments, so a line is attributed to
  // the window that sent it. The time is taken here, when the task runs, not when the page made
  // the call.
  auto done = host_logging::ui_console_log(*log->ring, call.window_label, call.args,
                                           std::chrono::system_clock::now());
  if (!done) return std::unexpected(done.error());
  return nullptr;
}

// Gives the host's own services when it has them, otherwise a set built from the environment alone
// with the other fields at their defaults. The result is a copy, so callers keep it in a local or
// pass it straight on.
host_lifecycle::Services lifecycle_services(const CommandHost& host) {
  return host.lifecycle ? *host.lifecycle : host_lifecycle::Services{.env = host.env};
}

Result restart_daemon(CommandHost& host, const shell::CommandCall& call) {
  // `at` and `get<bool>` cannot throw here, because the `kFirmware` rule has already required a
  // boolean under this key.
  return host_lifecycle::restart_daemon(call.args.at("firmwareUpdateInFlight").get<bool>(), lifecycle_services(host));
}

Result repair_daemon(CommandHost& host, const shell::CommandCall& call) {
  return host_lifecycle::repair_daemon(call.args.at("firmwareUpdateInFlight").get<bool>(), lifecycle_services(host));
}

Result daemon_startup_failure(CommandHost& host, const shell::CommandCall&) {
  return host_lifecycle::daemon_startup_failure(lifecycle_services(host));
}

Result open_login_items_settings(CommandHost&, const shell::CommandCall&) {
  return host_lifecycle::open_login_items_settings();
}

// Null until a `HotkeyHost` has been placed in the state. Reading the hotkeys then gives an empty
// list, while setting or resetting them is an error, since there is nothing to change.
hotkeys::HotkeyHost* hotkey_host(CommandHost& host) { return host.state.find<hotkeys::HotkeyHost>(); }

Result hotkeys_get(CommandHost& host, const shell::CommandCall&) {
  auto* hotkeys = hotkey_host(host);
  if (!hotkeys) return nlohmann::ordered_json::array();  // before the first pass
  return hotkeys::hotkeys_get(*hotkeys);
}

Result hotkeys_set(CommandHost& host, const shell::CommandCall& call) {
  auto* hotkeys = hotkey_host(host);
  if (!hotkeys) return std::unexpected(state_not_managed_text(call.command, "store"));
  // The const `[]` does not test for a missing key, so both reads depend on the `kHotkeysSet`
  // rules having passed.
  return hotkeys::hotkeys_set(*hotkeys, call.args["actionId"].get<std::string>(),
                              call.args["accelerator"].get<std::string>());
}

Result hotkeys_reset(CommandHost& host, const shell::CommandCall& call) {
  auto* hotkeys = hotkey_host(host);
  if (!hotkeys) return std::unexpected(state_not_managed_text(call.command, "store"));
  return hotkeys::hotkeys_reset(*hotkeys);
}

// Linux has no Shortcuts app to install focus shortcuts into: nothing is looked up or opened.
Result focus_shortcuts_status(CommandHost&, const shell::CommandCall&) {
  return nlohmann::ordered_json{{"on", false}, {"off", false}};
}

Result open_focus_shortcut(CommandHost&, const shell::CommandCall& call) {
  const auto which = call.args.at("which").get<std::string>();
  // Both known names succeed with null; anything else is rejected with the name in the text, as in
  // "unknown focus shortcut: dim".
  if (which == "on" || which == "off") return nullptr;
  return std::unexpected("unknown focus shortcut: " + which);
}

// The internal tools and the bench power operations come with the same build setting.
Result internal_build(CommandHost& host, const shell::CommandCall&) { return host.flavour.internal; }

Result factory_mode_enabled(CommandHost& host, const shell::CommandCall&) { return host.flavour.factory; }

// Shared by the three choosers, which differ only in `kind` and in the arguments their rules
// require. The window label travels with the request, and `write_chosen_file` later passes its own
// call's label beside the path.
Result choose(CommandHost& host, const shell::CommandCall& call, host_dialogs::DialogKind kind) {
  auto* dialogs = host.state.find<host_dialogs::FileDialogs>();
  if (!dialogs) return std::unexpected(state_not_managed_text(call.command, "dialogs"));
  host_dialogs::DialogRequest request{kind, call.args.at("title").get<std::string>(), {}, {}, {}, call.window_label};
  // These keys are looked up with `find` because not every chooser has them: `choose_folder`
  // requires only a title, and `choose_open_file` has no suggested name. An absent key leaves the
  // field empty.
  if (auto it = call.args.find("suggestedName"); it != call.args.end()) request.suggested_name = it->get<std::string>();
  if (auto it = call.args.find("filterName"); it != call.args.end()) request.filter_name = it->get<std::string>();
  if (auto it = call.args.find("extensions"); it != call.args.end())
    request.extensions = it->get<std::vector<std::string>>();
  return dialogs->choose(request);
}

Result choose_save_path(CommandHost& host, const shell::CommandCall& call) {
  return choose(host, call, host_dialogs::DialogKind::Save);
}

Result choose_open_file(CommandHost& host, const shell::CommandCall& call) {
  return choose(host, call, host_dialogs::DialogKind::OpenFile);
}

Result choose_folder(CommandHost& host, const shell::CommandCall& call) {
  return choose(host, call, host_dialogs::DialogKind::Folder);
}

Result write_chosen_file(CommandHost& host, const shell::CommandCall& call) {
  auto* dialogs = host.state.find<host_dialogs::FileDialogs>();
  if (!dialogs) return std::unexpected(state_not_managed_text(call.command, "dialogs"));
  // The path from the page is not opened here; it goes with the window label to the same
  // `FileDialogs` object that ran the choosers, which decides on the write.
  auto done = dialogs->write_chosen(call.window_label, call.args.at("path").get<std::string>(),
                                    call.args.at("text").get<std::string>());
  if (!done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

Result get_onboarding_complete(CommandHost& host, const shell::CommandCall& call) {
  auto* state = host.state.find<AppState>();
  if (!state) return std::unexpected(state_not_managed_text(call.command, "state"));
  // A failed read is passed on as an error and not answered as false, so the page can tell "not
  // complete" from "could not read".
  auto complete = host_preferences::get_onboarding_complete(state->paths);
  if (!complete) return std::unexpected(std::move(complete.error()));
  return *complete;
}

Result set_onboarding_complete(CommandHost& host, const shell::CommandCall& call) {
  auto* state = host.state.find<AppState>();
  if (!state) return std::unexpected(state_not_managed_text(call.command, "state"));
  auto done = host_preferences::set_onboarding_complete(state->paths, call.args.at("complete").get<bool>());
  if (!done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

// Fits an operation with no value of its own to a command answer: success becomes JSON null, and
// an error keeps its text.
Result answer_null(std::expected<void, std::string> done) {
  if (!done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

// The dispatcher has checked `wpm`: absent, null or an unsigned 32-bit integer.
Result set_menu_bar_wpm(CommandHost& host, const shell::CommandCall& call) {
  // Stays empty when `wpm` is absent or null, and the empty value is still passed on to the hook.
  // A number becomes text, so 72 gives "72 wpm", and 0 gives "0 wpm" rather than an empty reading.
  std::optional<std::string> text;
  if (auto it = call.args.find("wpm"); it != call.args.end() && !it->is_null())
    text = std::to_string(it->get<std::uint32_t>()) + " wpm";
  // A host without this hook still answers with success, so the page needs no special case for it.
  if (!host.set_menu_bar_reading) return nullptr;
  return answer_null(host.set_menu_bar_reading(std::move(text)));
}

// The card's file work; an exception escaping it answers as the failed task.
Result write_share_image(CommandHost& host, const shell::CommandCall& call) {
  auto* state = host.state.find<AppState>();
  if (!state) return std::unexpected(state_not_managed_text(call.command, "state"));
  // Errors the writer returns go out with their own text; only a thrown exception gets the "share
  // image task failed" prefix. The missing-state answer above stays outside, so it is not reworded
  // either.
  try {
    // `value()` is expected to succeed, as the `kShareImage` rule ran the same parser on this
    // argument. Were the two ever to disagree, the throw would be caught below.
    const auto destination = host_share::parse_share_destination(call.args.at("destination")).value();
    host_share::WriteRequest request{call.args.at("stem").get<std::string>(), call.args.at("pngBase64").get<std::string>(),
                                     destination,
                                     host_share::share_card_folder(destination, state->paths.cache_dir, host.env)};
    auto written = host_share::write_share_image(request);
    if (!written) return std::unexpected(std::move(written.error()));
    // A Linux path may hold bytes that are not UTF-8, which the JSON library refuses to serialize,
    // so the path is made valid text first. For such a path the answer can differ from the real
    // file name.
    return platform::utf8::to_valid_lossy(written->string());
  } catch (const std::exception& e) {
    return std::unexpected(std::string("share image task failed: ") + e.what());
  }
}

// Linux has no share sheet: a card that passes the gate goes onto the clipboard as an image.
Result show_share_sheet(CommandHost& host, const shell::CommandCall& call) {
  auto* state = host.state.find<AppState>();
  if (!state) return std::unexpected(state_not_managed_text(call.command, "state"));
  // The page's path is resolved against the cache folder, and from here on only the resolved card
  // is used, not the string the page sent.
  auto card = host_share::resolve_share_card(state->paths.cache_dir, call.args.at("path").get<std::string>());
  if (!card) return std::unexpected(std::move(card.error()));
  // Tested after the card, so a refused path is reported as such even where there is no clipboard.
  if (!host.copy_image_to_clipboard) return std::unexpected(std::string("the clipboard is not available"));
  return answer_null(host.copy_image_to_clipboard(*card));
}

Result ipc_open_path(CommandHost& host, const shell::CommandCall& call) {
  // The home folder is `HOME` if set, else the one from the password database, else an empty
  // string. The host's own spawner takes precedence over the system one.
  host_ipc::OpenPathServices services{host_ipc::system_mount_table(),
                                      host.env.get("HOME").value_or(host.env.passwd_home().value_or("")),
                                      host.spawn_program ? host.spawn_program : shell::plugins::system_spawner()};
  return answer_null(host_ipc::open_path(call.args.at("path").get<std::string>(), services));
}

Result ipc_open_settings_url(CommandHost&, const shell::CommandCall& call) {
  return answer_null(host_ipc::open_settings_url(call.args.at("url").get<std::string>()));
}

// The build's updater settings, placed by the updater plug-in.
const host_updates::UpdaterConfig* updater_config(CommandHost& host) {
  return host.state.find<host_updates::UpdaterConfig>();
}

Result check_app_update(CommandHost& host, const shell::CommandCall& call) {
  // Internal builds are installed by hand and never ask the feed.
  if (host.flavour.internal) return nlohmann::ordered_json{{"kind", "internal-build"}};
  auto* config = updater_config(host);
  if (!config) return std::unexpected(state_not_managed_text(call.command, "updater"));
  // `install_app_update` looks up this same object, which is how an update found by the check
  // reaches the install. Both commands refuse when it is missing.
  auto* pending = host.state.find<PendingUpdate>();
  if (!pending) return std::unexpected(state_not_managed_text(call.command, "pending"));
  return host_updates::check_app_update(*config, host.env, *pending);
}

Result current_manifest_url(CommandHost& host, const shell::CommandCall& call) {
  auto* config = updater_config(host);
  if (!config) return std::unexpected(state_not_managed_text(call.command, "updater"));
  return host_updates::current_manifest_url_command(*config, host.env);
}

Result app_update_recovery_state(CommandHost& host, const shell::CommandCall& call) {
  auto* config = updater_config(host);
  if (!config) return std::unexpected(state_not_managed_text(call.command, "updater"));
  return host_updates::app_update_recovery_state(host.env, config->running_version);
}

// Needs only the environment, so it works even when the updater settings were never placed.
Result confirm_app_update_healthy(CommandHost& host, const shell::CommandCall&) {
  return host_updates::confirm_app_update_healthy(host.env);
}

// Joins the updater settings and the lifecycle services with two callbacks into the host. The
// callbacks hold `host` by reference, so the host must outlive the services made here.
host_updates::InstallServices install_services(CommandHost& host, const host_updates::UpdaterConfig& config,
                                               const host_lifecycle::Services& lifecycle) {
  return host_updates::real_install_services(
      config, lifecycle,
      [&host](const host_updates::UpdateProgress& progress) {
        // A host that cannot emit events drops the progress, and the install goes on. `emit_all`
        // is not tied to the window that asked, unlike the answer, which goes to the caller alone.
        if (host.emit_all) host.emit_all(host_updates::kProgressEvent, host_updates::to_json(progress));
      },
      [&host](const std::filesystem::path& program) {
        if (host.relaunch) host.relaunch(program);
      });
}

Result install_app_update(CommandHost& host, const shell::CommandCall& call) {
  auto* config = updater_config(host);
  if (!config) return std::unexpected(state_not_managed_text(call.command, "updater"));
  auto* pending = host.state.find<PendingUpdate>();
  if (!pending) return std::unexpected(state_not_managed_text(call.command, "pending"));
  // A named local, so the lifecycle services stay alive until the install call has returned,
  // whether the install services copy them or refer to them.
  const auto lifecycle = lifecycle_services(host);
  return host_updates::install_app_update(call.args.at("firmwareUpdateInFlight").get<bool>(), *pending,
                                          install_services(host, *config, lifecycle));
}

Result rollback_app_update(CommandHost& host, const shell::CommandCall& call) {
  auto* config = updater_config(host);
  if (!config) return std::unexpected(state_not_managed_text(call.command, "updater"));
  const auto lifecycle = lifecycle_services(host);
  // Unlike the install, this needs no `PendingUpdate`, so it can run without any earlier check for
  // updates.
  return host_updates::rollback_app_update(install_services(host, *config, lifecycle));
}

Result get_update_settings(CommandHost& host, const shell::CommandCall&) {
  return host_updates::get_update_settings(host.env);
}

Result get_update_channel(CommandHost& host, const shell::CommandCall&) {
  return host_updates::get_update_channel(host.env);
}

Result set_update_channel(CommandHost& host, const shell::CommandCall& call) {
  // The dispatcher has read the argument with the same reader.
  return host_updates::set_update_channel(host.env, *ipc_client::parse_update_channel(call.args.at("channel")));
}

Result set_notify_before_install(CommandHost& host, const shell::CommandCall& call) {
  return host_updates::set_notify_before_install(host.env, call.args.at("enabled").get<bool>());
}

Result defer_update_offer(CommandHost& host, const shell::CommandCall& call) {
  // The rule admits the whole signed 64-bit range, so zero, negative and past times also arrive
  // here and are passed on unchanged.
  return host_updates::defer_update_offer(host.env, call.args.at("untilUnixSecs").get<std::int64_t>());
}

Result clear_update_offer(CommandHost& host, const shell::CommandCall&) {
  return host_updates::clear_update_offer(host.env);
}

// `I` bodies run inside `command_dispatch` and hold up its caller until they return; `T` bodies go
// to `host.spawn` and answer later. Slow work in an `I` row would therefore delay whoever
// dispatches.
constexpr RunAs I = RunAs::Inline;
constexpr RunAs T = RunAs::Task;

// Each row gives the name the page uses, the argument rules, where the body runs, and the body.
// Empty rules mean the arguments are not looked at before the body runs. `bench_power_enabled`
// shares a body with `internal_build`. Names must stay unique: the lookup does not stop at the
// first match, so a repeated name would hide the earlier row.
constexpr CommandEntry kCommands[] = {
    {"host_os", {}, I, host_os},
    {"get_install_id", {}, I, get_install_id},
    {"daemon_ws_endpoint", {}, I, daemon_ws_endpoint},
    {"surface_main_window", {}, I, surface_main_window},
    {"hotkeys_get", {}, I, hotkeys_get},
    {"hotkeys_set", kHotkeysSet, I, hotkeys_set},
    {"hotkeys_reset", {}, I, hotkeys_reset},
    {"open_focus_shortcut", kWhich, I, open_focus_shortcut},
    {"focus_shortcuts_status", {}, I, focus_shortcuts_status},
    {"ui_logs_tail", kMaxLines, I, ui_logs_tail},
    {"ui_console_log", kConsole, T, ui_console_log},
    {"report_ui_error", kReport, T, report_ui_error},
    {"telemetry_disclosure", {}, I, telemetry_disclosure},
    {"internal_build", {}, I, internal_build},
    {"bench_power_enabled", {}, I, internal_build},
    {"factory_mode_enabled", {}, I, factory_mode_enabled},
    {"get_onboarding_complete", {}, I, get_onboarding_complete},
    {"set_onboarding_complete", kComplete, I, set_onboarding_complete},
    {"confirm_app_update_healthy", {}, I, confirm_app_update_healthy},
    {"check_app_update", {}, T, check_app_update},
    {"install_app_update", kFirmware, T, install_app_update},
    {"rollback_app_update", {}, T, rollback_app_update},
    {"get_update_settings", {}, I, get_update_settings},
    {"set_update_channel", kChannel, I, set_update_channel},
    {"set_notify_before_install", kEnabled, I, set_notify_before_install},
    {"get_update_channel", {}, I, get_update_channel},
    {"defer_update_offer", kUntil, I, defer_update_offer},
    {"clear_update_offer", {}, I, clear_update_offer},
    {"current_manifest_url", {}, I, current_manifest_url},
    {"app_update_recovery_state", {}, I, app_update_recovery_state},
    {"restart_daemon", kFirmware, T, restart_daemon},
    {"repair_daemon", kFirmware, T, repair_daemon},
    {"daemon_startup_failure", {}, I, daemon_startup_failure},
    {"open_login_items_settings", {}, T, open_login_items_settings},
    {"set_menu_bar_wpm", kWpm, I, set_menu_bar_wpm},
    {"write_share_image", kShareImage, T, write_share_image},
    {"show_share_sheet", kShareSheet, T, show_share_sheet},
    {"ipc_open_path", kPath, T, ipc_open_path},
    {"ipc_open_settings_url", kUrl, T, ipc_open_settings_url},
    {"choose_save_path", kChooseSave, T, choose_save_path},
    {"choose_open_file", kChooseOpen, T, choose_open_file},
    {"choose_folder", kChooseFolder, T, choose_folder},
    {"write_chosen_file", kWriteChosen, T, write_chosen_file},
};

// Settles the responder once, by either resolve or reject. Both paths of the dispatcher, inline
// and task, end here once a body has returned.
void answer(shell::Responder& responder, Result result) {
  result ? responder.resolve(std::move(*result)) : responder.reject(std::move(result.error()));
}

}  // namespace

// The span points at constant data that lasts as long as the program, so it can be kept.
std::span<const CommandEntry> command_table() { return kCommands; }

std::string command_not_available(std::string_view command) {
  return "command " + std::string(command) + " is not available in this build yet";
}

// The answer says whether the command is known here, not whether it worked: a rejected call still
// gives true. False means that the call was neither answered nor moved from, so the caller can
// still use it.
bool command_dispatch(shell::CommandCall& call, CommandHost& host) {
  const CommandEntry* entry = nullptr;
  for (const auto& c : kCommands)
    if (c.name == call.command) entry = &c;
  if (!entry) return false;

  // Rules run before the test for a missing body, so bad arguments are reported even for a command
  // that has none. The first failure rejects and ends the call, which keeps it to one answer.
  for (const auto& arg : entry->args) {
    if (auto read = check_arg(call.command, call.args, arg); !read) {
      call.responder.reject(read.error());
      return true;
    }
  }
  if (!entry->body) {
    call.responder.reject(command_not_available(call.command));
    return true;
  }
  if (entry->run == RunAs::Inline) {
    answer(call.responder, entry->body(host, call));
    return true;
  }
  // The call is moved out, so the caller must not use it after a task command. The task has to own
  // it because it may run after this function has returned, and the shared pointer keeps the
  // lambda copyable even if the call can only be moved.
  auto task = std::make_shared<shell::CommandCall>(std::move(call));
  // `host` is captured by reference and must outlive the tasks it spawns. The body pointer is
  // copied, so the task does not need the table row.
  host.spawn([&host, task, run = entry->body] { answer(task->responder, run(host, *task)); });
  return true;
}

}  // namespace host_app

#pragma once
// The command dispatcher: the table of every host command the page may invoke, how each reads
// its arguments and whether it runs inline or as a task.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host_app/args.hpp"
#include "host_lifecycle/services.hpp"
#include "platform/paths.hpp"
#include "shell/command.hpp"
#include "shell/managed_state.hpp"
#include "shell/plugins/desktop.hpp"

namespace host_app {

enum class RunAs { Inline, Task };

// Which engineering tools this build carries; fixed when the program is built.
struct BuildFlavour {
  bool internal = false;  // the internal tools and the bench power operations
  bool factory = false;   // the factory operations (only ever with `internal`)
};

struct CommandHost;
using CommandAnswer = std::expected<nlohmann::ordered_json, std::string>;
using CommandBody = CommandAnswer (*)(CommandHost&, const shell::CommandCall&);

struct CommandEntry {
  std::string_view name;
  std::span<const ArgRule> args;
  RunAs run;
  CommandBody body = nullptr;  // none while the command is not part of this build yet
};

// All host commands, in the table's order.
std::span<const CommandEntry> command_table();

// What command bodies reach besides their arguments.
struct CommandHost {
  shell::ManagedState& state;
  std::function<void()> surface_main;                  // brings the main window forward
  std::function<void(std::function<void()>)> spawn;    // runs a task on the async runtime
  const platform::Environment& env;                    // where the service's files are found
  // What the service lifecycle commands act through; the real system (with `env`) when empty.
  const host_lifecycle::Services* lifecycle = nullptr;
  // Starts the desktop's opener for the drive command; the real one when empty.
  shell::plugins::Spawner spawn_program = {};
  // Sets (or with nothing, clears) the text beside the tray icon; the reading is dropped when empty.
  std::function<std::expected<void, std::string>(std::optional<std::string>)> set_menu_bar_reading = {};
  // Sends an event to every window; dropped when empty.
  std::function<void(std::string_view event, const nlohmann::ordered_json& payload)> emit_all = {};
  // Ends the program and starts `program` once this process has let go of everything.
  std::function<void(const std::filesystem::path& program)> relaunch = {};
  // Puts the PNG file on the clipboard as an image; sharing a card fails when empty.
  std::function<std::expected<void, std::string>(const std::filesystem::path&)> copy_image_to_clipboard = {};
  // The engineering tools of this build.
  BuildFlavour flavour = {};
};

// Handles the call when its name is one of the table's (answering through its responder) and
// answers true; answers false and leaves the call alone otherwise.
bool command_dispatch(shell::CommandCall& call, CommandHost& host);

// The rejection of a command whose body is not part of this build yet.
std::string command_not_available(std::string_view command);

}  // namespace host_app

#pragma once
// The program's start-up: logging, per-user folders, install identifier, crash reporting, the
// built-in manifest, the shell with its plug-ins, the setup step, and the window event loop.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_app/commands.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"
#include "host_updates/https_fetch.hpp"
#include "shell/plugins/http.hpp"

namespace host_app {

struct RunOptions {
  std::vector<std::string> args;  // the command line, the program path first
  // Scripts run in every window after the page bridge (a test probe's; the program has none).
  std::vector<std::string> page_scripts;
  // Commands handled before the program's own (a test probe's; the program has none).
  shell::CommandHandler extra_commands;
  // Runs at the end of the setup step (a test probe's; the program has none).
  std::function<void(shell::App&)> after_setup = {};
  // The HTTP plug-in's test CA and host rewrites (a test build's; the program trusts the
  // system's CAs and reaches the real hosts).
  shell::plugins::HttpOptions http = {};
  // The updater's test CA, host rewrites and signing key (a test build's; the program trusts
  // the system's CAs, reaches the real feed and checks with its built-in key).
  host_updates::FetchOptions updater_fetch = {};
  std::optional<std::string> updater_public_key = {};
  // The crash-report endpoint in place of the build setting, with the ingest stand-in's CA and
  // host rewrites (a test build's; the program has the build setting alone).
  std::optional<std::string> crash_endpoint = {};
  host_updates::FetchOptions crash_fetch = {};
  // The command line an update or rollback starts the new program with, when not `args` (a test
  // build's own options, which `args` no longer holds).
  std::vector<std::string> relaunch_args = {};
  // The engineering tools the program carries (the build settings, through the programs' main).
  BuildFlavour flavour = {};
};

// Does not return before the event loop ends; answers the process's exit code. Failures that
// start-up cannot continue without end the process with their message.
int run(RunOptions options);

}  // namespace host_app

/*
 * Answers whether the background service is running and puts failures into words for the user.
 * Both checks rest on the same process probe: daemon_health_check asks once, while
 * verify_daemon_ready repeats it after a start until the process shows up, the rounds run out or
 * the program is stopping. start_error_message then looks at the marker, the process, the failure
 * record and the executable to choose the most specific explanation.
 */
#include "host_lifecycle/health.hpp"

#include <system_error>

#include "platform/startup_failure.hpp"

namespace host_lifecycle {

namespace autostart = platform::autostart;

nlohmann::ordered_json to_json(const RepairOutcome& outcome) {
  nlohmann::ordered_json json;
  json["ok"] = outcome.ok;
  json["message"] = outcome.message;
  // A missing action is written as an explicit null, so the key is present in each outcome.
  json["action"] = outcome.action ? nlohmann::ordered_json(*outcome.action) : nullptr;
  return json;
}

std::expected<void, std::string> verify_daemon_ready(const autostart::AutostartOptions& options,
                                                     const Services& services) {
  for (int round = 1; round <= kReadinessChecks; ++round) {
    // Asked at the start of every round, so a stop request is noticed after at most one interval.
    if (services.stopping()) return std::unexpected(std::string(kStoppedText));
    auto running = autostart::probe_daemon_process(options, services.ops, services.env);
    if (running && *running) return {};
    // A probe error is tolerated until the last round, because a later probe may still succeed; on
    // the last one it is reported instead of the plain timeout text.
    if (!running && round == kReadinessChecks)
      return std::unexpected("Couldn't verify the background service started: " + running.error().text());
    services.ops.sleep(kReadinessInterval);
  }
  return std::unexpected(std::string("The background service was registered but did not become ready within 15 seconds."));
}

std::expected<bool, std::string> daemon_health_check(const Services& services) {
  auto running = autostart::probe_daemon_process({}, services.ops, services.env);
  if (!running) return std::unexpected("background-service health check failed: " + running.error().text());
  return *running;
}

// The explanations are tried from most to least specific: a missing executable wins over a
// recorded startup failure, that over a registered service that is not up yet, and the caller's
// own error text comes last.
RepairOutcome start_error_message(const autostart::AutostartOptions& options, std::string_view error,
                                  const Services& services) {
  // Both checks are made up front; a failed check reads as "no marker" and "not running".
  const bool marker_present = autostart::autostart_marker_exists(services.env).value_or(false);
  const bool running = autostart::probe_daemon_process(options, services.ops, services.env).value_or(false);
  const auto failure = platform::read_startup_failure(services.env, services.fs);

  // The error_code overload keeps a filesystem error from throwing while a message is being built.
  std::error_code ignored;
  if (options.daemon_executable && !std::filesystem::exists(*options.daemon_executable, ignored))
    return {false,
            "Corvane's background service executable disappeared while starting — security software has likely "
            "quarantined it. Restore it from your antivirus quarantine (or add an exclusion for Quillmoor Corvane), "
            "then reinstall Corvane.",
            "reinstall"};
  if (failure) return {false, "Corvane’s background service couldn’t start: " + failure->reason + ".", std::nullopt};
  if (marker_present && !running)
    return {false,
            "Corvane's background service hasn't come up yet. It may simply still be starting — a first launch "
            "can take a minute — so wait a moment and try again. If it keeps failing, security software may be "
            "blocking it: add an exclusion for Quillmoor Corvane, or reinstall Corvane.",
            std::nullopt};
  return {false, std::string(error) + " If this persists, restart your computer or reinstall Corvane.", std::nullopt};
}

}  // namespace host_lifecycle

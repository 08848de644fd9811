/*
 * Asks the running background service to agree to a stop before a lifecycle operation goes ahead,
 * and turns the outcome into permission or a message for the user. prepare_for_lifecycle finds the
 * service through its discovery record, sends the request and sorts the reply: consent leads to a
 * grace wait, a refusal to an error, and a failed or missing answer to a fresh health check.
 * decode_prepare_response checks the shape of a raw JSON answer. An empty expected lets the caller
 * continue; an error text tells it to stop there.
 */
#include "host_lifecycle/handshake.hpp"

#include <cstdint>

#include "host_lifecycle/health.hpp"

namespace host_lifecycle {
namespace {

// Only the service's own error code tells that it lacks the method: a connection error or a
// message that merely quotes the words must not pass for consent to stop.
constexpr std::int32_t kMethodNotFound = -32601;

// After a failed or unanswered request: a service that is gone by now is as good as ready.
std::expected<void, std::string> settle_unanswered(LifecycleOperation operation, const PrepareCall& call,
                                                   const Services& services) {
  auto running = daemon_health_check(services);
  // Not knowing is different from stopped: if the probe itself fails, the operation is held back
  // with that error.
  if (!running) return std::unexpected(running.error());
  if (!*running) {
    services.record(operation, "daemon-stopped");
    return {};
  }
  // The service is still running here, so both branches refuse; they differ in whether the request
  // failed with a text or simply got no answer.
  if (const auto* failed = std::get_if<PrepareFailed>(&call)) {
    services.record(operation, "coordination-failed", failed->text);
    return std::unexpected("Corvane couldn't safely coordinate with its running background service: " + failed->text +
                           ". Try again; if this persists, restart your computer.");
  }
  services.record(operation, "coordination-timed-out");
  return std::unexpected(std::string(
      "Corvane's background service did not respond to the safe-shutdown request. Try again; if this persists, "
      "restart your computer."));
}

// The service agreed and ends itself; give it a moment, but go ahead either way.
std::expected<void, std::string> grace_wait(LifecycleOperation operation, const Services& services) {
  // Each round probes first and sleeps after, so a service that is already gone costs no wait. The
  // last round sleeps too and is not followed by another probe, which makes the longest wait
  // kGraceChecks times kGraceInterval.
  for (int check = 1;; ++check) {
    auto running = daemon_health_check(services);
    if (!running) return std::unexpected(running.error());
    if (!*running) {
      services.record(operation, "daemon-stopped");
      return {};
    }
    services.ops.sleep(kGraceInterval);
    if (check == kGraceChecks) {
      services.record(operation, "grace-period-elapsed");
      return {};
    }
  }
}

std::expected<std::uint32_t, std::string> read_count(const nlohmann::json& result, const char* key) {
  const auto& value = result[key];
  // The value is compared as 64 bits before it is narrowed: 4294967296 is rejected here, where a
  // direct read as 32 bits would wrap it to 0 and hide active work. Negative numbers and fractions
  // fail the unsigned test.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > UINT32_MAX)
    return std::unexpected(std::string("invalid type for `") + key + "`: expected a u32");
  return value.get<std::uint32_t>();
}

}  // namespace

// Fields are checked in a fixed order and the first problem is the one reported. `accepted` and
// `activeFirmwareInstalls` are required; `activeOfflineUpdates` may be absent or null and then
// keeps the default of the response struct.
std::expected<PrepareForLifecycleResponse, std::string> decode_prepare_response(const nlohmann::json& result) {
  if (!result.is_object()) return std::unexpected(std::string("invalid type: expected struct PrepareForLifecycleResponse"));
  PrepareForLifecycleResponse response;
  // Presence is tested before each lookup because operator[] on a const json object must not be
  // given a missing key.
  if (!result.contains("accepted")) return std::unexpected(std::string("missing field `accepted`"));
  if (!result["accepted"].is_boolean()) return std::unexpected(std::string("invalid type for `accepted`: expected a boolean"));
  response.accepted = result["accepted"].get<bool>();
  if (!result.contains("activeFirmwareInstalls"))
    return std::unexpected(std::string("missing field `activeFirmwareInstalls`"));
  auto firmware = read_count(result, "activeFirmwareInstalls");
  if (!firmware) return std::unexpected(firmware.error());
  response.active_firmware_installs = *firmware;
  if (result.contains("activeOfflineUpdates") && !result["activeOfflineUpdates"].is_null()) {
    auto offline = read_count(result, "activeOfflineUpdates");
    if (!offline) return std::unexpected(offline.error());
    response.active_offline_updates = *offline;
  }
  return response;
}

std::string refusal_detail(const PrepareForLifecycleResponse& response) {
  return std::to_string(response.active_firmware_installs) + " active firmware install(s), " +
         std::to_string(response.active_offline_updates) + " offline update(s)";
}

// Picks the wording by what is in flight: counts 0 and 2 speak of an update sent to 2 hearthdecks,
// while 1 and 2 are added up to a firmware update on 3 devices.
std::string refusal_message(const PrepareForLifecycleResponse& response) {
  if (response.active_firmware_installs == 0 && response.active_offline_updates != 0)
    return "An update is being sent to " + std::to_string(response.active_offline_updates) +
           " hearthdeck(s). Wait for it to finish before continuing.";
  // Widened before adding, since two 32-bit counts can add up to more than 32 bits hold.
  const auto total = static_cast<std::uint64_t>(response.active_firmware_installs) + response.active_offline_updates;
  return "A firmware update is in progress on " + std::to_string(total) +
         " device(s). Wait for it to finish before continuing.";
}

std::expected<void, std::string> prepare_for_lifecycle(LifecycleOperation operation, const Services& services) {
  services.record(operation, "preparing");
  // Without a discovery record there is nobody to ask, so the service counts as stopped and no
  // process probe is made.
  auto record = platform::read_discovery(services.env, services.fs);
  if (!record) {
    services.record(operation, "daemon-already-stopped");
    return {};
  }
  const PrepareCall call = services.requester.request(*record, operation, kPrepareLimit);
  // This must come before the general failure path: a service without the method is still running,
  // so settle_unanswered would refuse and such a service could not be replaced.
  if (const auto* failed = std::get_if<PrepareFailed>(&call); failed && failed->code == kMethodNotFound) {
    services.record(operation, "daemon-predates-lifecycle-api", failed->text);
    return {};
  }
  const auto* answer = std::get_if<PrepareForLifecycleResponse>(&call);
  if (!answer) return settle_unanswered(operation, call, services);
  if (answer->accepted) return grace_wait(operation, services);
  services.record(operation, "refused", refusal_detail(*answer));
  return std::unexpected(refusal_message(*answer));
}

}  // namespace host_lifecycle

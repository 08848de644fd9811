#pragma once
// The safe-shutdown handshake: before the service is stopped, restarted, repaired or replaced,
// it is asked to get ready, and a service busy with a device update can refuse. Runs before the
// lifecycle lock is taken and takes none.

#include <chrono>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "host_lifecycle/records.hpp"
#include "host_lifecycle/services.hpp"

namespace host_lifecycle {

inline constexpr std::chrono::milliseconds kPrepareLimit{4000};
inline constexpr int kGraceChecks = 20;
inline constexpr std::chrono::milliseconds kGraceInterval{250};

// The answer's result object: `accepted` and `activeFirmwareInstalls` required,
// `activeOfflineUpdates` 0 when absent or null, other members ignored.
std::expected<PrepareForLifecycleResponse, std::string> decode_prepare_response(const nlohmann::json& result);

// "{firmware} active firmware install(s), {offline} offline update(s)"
std::string refusal_detail(const PrepareForLifecycleResponse& response);
// The message a refusal answers.
std::string refusal_message(const PrepareForLifecycleResponse& response);

// Success when the caller may go ahead; otherwise the message to show. Every phase is recorded.
std::expected<void, std::string> prepare_for_lifecycle(LifecycleOperation operation, const Services& services);

}  // namespace host_lifecycle

#pragma once
// The bodies of the host commands that act on the service. Each blocks its calling thread (the
// dispatcher runs them as tasks); the result is the command's answer or its error text.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "host_lifecycle/services.hpp"

namespace host_lifecycle {

// Null, or the error text.
std::expected<nlohmann::ordered_json, std::string> restart_daemon(bool firmware_update_in_flight,
                                                          const Services& services = {});
// The repair outcome, or the error text of a refusal before the repair.
std::expected<nlohmann::ordered_json, std::string> repair_daemon(bool firmware_update_in_flight,
                                                         const Services& services = {});
// The service's start-up failure record as {"reason", "at", "daemon_version"}, or null.
nlohmann::ordered_json daemon_startup_failure(const Services& services = {});
// Nothing to open on this platform: null.
nlohmann::ordered_json open_login_items_settings();

}  // namespace host_lifecycle

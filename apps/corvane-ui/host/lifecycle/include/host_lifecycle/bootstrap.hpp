#pragma once
// The start-up bootstrap: once per process, make sure the service beside this program is
// registered for log-on and runs, leaving it alone when all is in order. Every outcome is a
// log line; nothing is retried.

#include <string_view>

#include "host_lifecycle/services.hpp"

namespace host_lifecycle {

inline constexpr std::string_view kLogTarget = "corvane_ui_lib";

// The whole body of the bootstrap thread.
void ensure_daemon(const Services& services = {});

}  // namespace host_lifecycle

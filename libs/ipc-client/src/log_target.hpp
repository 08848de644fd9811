#pragma once

#include <string_view>

namespace ipc_client {

// The target of everything the service client logs.
inline constexpr std::string_view kLogTarget = "quillmoor_ipc_client";

}  // namespace ipc_client

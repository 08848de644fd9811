#pragma once
// The prefix with which the background service begins every token it issues (three lower-case
// letters, a digit and an underscore). The service stand-in in tools/service-sim issues its tokens
// with this same text; change both together.

#include <string_view>

namespace platform::logs {

inline constexpr std::string_view kServiceTokenPrefix = "qcv1_";

}  // namespace platform::logs

#include "platform/windows_build.hpp"

namespace platform {

// Linux keeps no such number; the widget then opens its standard page.
std::optional<std::uint32_t> windows_build_number() { return std::nullopt; }

}  // namespace platform

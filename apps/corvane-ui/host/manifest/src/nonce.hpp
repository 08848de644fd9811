#pragma once
#include <cstdint>

namespace manifest::detail {
// 64 bits from the system's random source.
std::uint64_t random_u64();
}  // namespace manifest::detail

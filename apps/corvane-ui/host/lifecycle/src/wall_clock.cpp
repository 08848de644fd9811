/*
 * Hands out one process-wide clock by reference, built on first use.
 */
#include "host_lifecycle/services.hpp"

namespace host_lifecycle {

WallClock& system_wall_clock() {
  static WallClock clock;
  return clock;
}

}  // namespace host_lifecycle

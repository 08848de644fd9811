#pragma once
// A stack of the calling thread's own for signal handlers, so that a handler still runs when
// the thread has overflowed its stack.

namespace platform {

// Once per thread (later calls do nothing); the stack lives as long as the process.
void install_alternate_signal_stack();

}  // namespace platform

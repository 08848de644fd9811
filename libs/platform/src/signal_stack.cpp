/*
 * Gives the calling thread a separate stack on which SA_ONSTACK signal handlers can run after the
 * normal stack has overflowed.
 */
#include "platform/signal_stack.hpp"

#include <signal.h>
#include <sys/mman.h>

#include <cstddef>

namespace platform {

namespace {
constexpr std::size_t kAlternateStackBytes = 128 * 1024;
}  // namespace

void install_alternate_signal_stack() {
  // Per thread, as sigaltstack is; it stays false after a failure, so a later call tries again.
  thread_local bool installed = false;
  if (installed) return;
  void* memory = ::mmap(nullptr, kAlternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                        -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kAlternateStackBytes;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, kAlternateStackBytes);
    return;
  }
  installed = true;
}

}  // namespace platform

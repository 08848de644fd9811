#pragma once
// Capture of the failures that end the process: fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP) leave a record in "<cache>/crash-reports/" that the next start turns into an
// event; an uncaught exception becomes an event at once and is sent before the process aborts.

#include <filesystem>
#include <memory>

#include "host_crash/client.hpp"

namespace host_crash {

// Once per process, from the main thread, after the client has started: the handlers, an
// alternate stack for the calling thread (the host's other threads take one as they start, see
// platform/signal_stack.hpp), and the terminate handler. The record's file name,
// the build id and the program path are fixed now, since nothing may be prepared at the fault.
void install_fatal_capture(const std::filesystem::path& crash_dir, std::shared_ptr<Client> client);

// Turns the records left by earlier runs into events for `client` and removes them, sent or
// not (the client still asks for consent).
void deliver_fatal_records(const std::filesystem::path& crash_dir, Client& client);

}  // namespace host_crash

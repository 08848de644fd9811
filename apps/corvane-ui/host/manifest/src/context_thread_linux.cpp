/*
 * Starts one thread for the builder, joins it and moves the finished context out of a job record
 * on the caller's stack. The record needs no lock, because the caller reads it only after the
 * join. Failures end the process, so a caller that gets a return value has a context.
 */
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "manifest/context.hpp"

namespace manifest {
namespace {

struct ThreadJob {
  const std::function<void(GeneratedContext&)>* build;
  std::optional<GeneratedContext> result;
  bool panicked = false;
};

void* run_job(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  pthread_setname_np(pthread_self(), "create-context");
  try {
    GeneratedContext context;
    (*job->build)(context);
    // The result is set only after the builder returns, so a partly filled context is discarded
    // when it throws.
    job->result.emplace(std::move(context));
  } catch (...) {
    job->panicked = true;
  }
  return nullptr;
}

[[noreturn]] void die(const char* line) {
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
  // std::_Exit runs no destructors or exit handlers and need not flush streams.
  std::fflush(stderr);
  // No unwinding past this point: the process has no context to run with.
  std::_Exit(101);
}

}  // namespace

GeneratedContext create_context_on_thread(const std::function<void(GeneratedContext&)>& build) {
  ThreadJob job{&build, std::nullopt, false};
  pthread_attr_t attr;
  pthread_t thread;
  bool created = false;
  if (pthread_attr_init(&attr) == 0) {
    // If the stack size is refused, no thread is started, so the builder never runs on a default
    // stack.
    created = pthread_attr_setstacksize(&attr, kManifestThreadStack) == 0 &&
              pthread_create(&thread, &attr, run_job, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!created) die("unable to create thread with 8MiB stack");
  if (pthread_join(thread, nullptr) != 0) die("failed to wait for the built-in context thread");
  if (job.panicked) die("the built-in context panicked during its creation");
  if (!job.result) die("the built-in context thread ended without a context");
  return std::move(*job.result);
}

}  // namespace manifest

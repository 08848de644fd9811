#include "host_app/state.hpp"

#include <boost/asio/post.hpp>

#include "platform/signal_stack.hpp"

namespace host_app {

AsyncRuntime::AsyncRuntime(unsigned workers) {
  io_.emplace();
  guard_.emplace(io_->get_executor());
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { run_worker(); });
}

void AsyncRuntime::run_worker() {
  platform::install_alternate_signal_stack();
  io_->run();
}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

void AsyncRuntime::shutdown() {
  std::vector<std::jthread> workers;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    workers = std::move(workers_);
  }
  guard_.reset();
  io_->stop();
  workers.clear();  // joins: running tasks finish first
  io_.reset();      // destroys the tasks that never started
}

void AsyncRuntime::finished() {
  std::lock_guard lock(mutex_);
  --outstanding_;
}

void AsyncRuntime::spawn(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopped_) {
    lock.unlock();
    return;  // `task` is dropped here, outside the lock
  }
  if (++outstanding_ > workers_.size()) workers_.emplace_back([this] { run_worker(); });
  // Counted down when the task has run or when it is dropped unstarted.
  struct Done {
    AsyncRuntime* runtime;
    ~Done() { runtime->finished(); }
  };
  boost::asio::post(*io_, [task = std::move(task), done = std::make_shared<Done>(this)] { task(); });
}

}  // namespace host_app

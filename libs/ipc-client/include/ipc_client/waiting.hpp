#pragma once
// The small waiting primitives of a connection. A connection's coroutines all run on one strand;
// a waker may fire on any thread and posts its wake-up to that strand, so a wake-up always
// lands after the waiter has started waiting and is never lost.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

namespace ipc_client {

// One parked coroutine: a timer that is cut short by wake().
class Parking : public std::enable_shared_from_this<Parking> {
 public:
  explicit Parking(boost::asio::any_io_executor executor);

  // Waits until woken, until the deadline, or until the awaiting operation is cancelled.
  // True when the deadline passed without a wake-up.
  boost::asio::awaitable<bool> park(std::chrono::steady_clock::time_point deadline =
                                        std::chrono::steady_clock::time_point::max());

  // Safe from any thread, any number of times.
  void wake();

  // A waker that keeps the parking alive until it has run.
  std::function<void()> waker() {
    return [self = shared_from_this()] { self->wake(); };
  }

 private:
  bool take_wake();
  boost::asio::steady_timer timer_;
  // The waiter's strand, when it has one: a wake-up from inside it may cut the wait short at once.
  std::optional<boost::asio::strand<boost::asio::io_context::executor_type>> strand_;
  std::mutex mutex_;
  bool woken_ = false;
};

// Makes a parking on the executor of the calling coroutine.
boost::asio::awaitable<std::shared_ptr<Parking>> make_parking();

// A flag that is raised once and stays raised; everyone waiting is woken.
class CloseSignal {
 public:
  bool raised() const;
  void raise();
  // Completes at once when raised, else once raised (or when the awaiting operation is cancelled).
  boost::asio::awaitable<void> wait();
  // Registers a waker that runs once the flag is raised (at once when it is).
  void on_raise(std::function<void()> waker);

 private:
  mutable std::mutex mutex_;
  bool raised_ = false;
  std::vector<std::function<void()>> wakers_;
};

// A lock for coroutines: one holder at a time, the others wait without blocking their thread.
class AsyncMutex {
 public:
  // Takes the lock; gives up (false) as soon as `give_up_on` is raised while waiting.
  boost::asio::awaitable<bool> lock(CloseSignal* give_up_on = nullptr);
  void unlock();

 private:
  bool try_lock_or_queue(const std::shared_ptr<Parking>& parking);
  std::mutex mutex_;
  bool locked_ = false;
  std::vector<std::function<void()>> wakers_;
};

}  // namespace ipc_client

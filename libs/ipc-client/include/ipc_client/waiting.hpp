#pragma once
// The small waiting primitives of a connection. A waker may fire on any thread; it posts the
// waiter's resumption to the waiter's own executor, and a wake-up that comes before the waiter
// parks is kept, so none is lost.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

namespace ipc_client {

namespace detail {
struct ParkedHandler {
  virtual ~ParkedHandler() = default;
  virtual void resume() = 0;
};
}  // namespace detail

// One parked coroutine: it sleeps until wake(), which posts its resumption to the coroutine's
// own executor. No timer is involved, so parking costs no system call; time limits come from a
// DeadlineWatch.
class Parking : public std::enable_shared_from_this<Parking> {
 public:
  // Waits until woken; a wake-up that came before is taken at once.
  boost::asio::awaitable<void> park();

  // Safe from any thread, any number of times.
  void wake();

  // A waker that keeps the parking alive until it has run.
  std::function<void()> waker() {
    return [self = shared_from_this()] { self->wake(); };
  }

 private:
  void hold_or_resume(std::unique_ptr<detail::ParkedHandler> parked);
  std::mutex mutex_;
  bool woken_ = false;
  std::unique_ptr<detail::ParkedHandler> parked_;
};

// The time limits of the waits on one strand, behind one timer that is moved only when a limit
// earlier than the one it is set for comes in, so that a wait with a limit usually costs no
// system call. Used only from its strand.
class DeadlineWatch : public std::enable_shared_from_this<DeadlineWatch> {
 public:
  using Clock = std::chrono::steady_clock;
  using Entry = std::multimap<Clock::time_point, std::shared_ptr<Parking>>::iterator;

  explicit DeadlineWatch(boost::asio::any_io_executor executor) : timer_(std::move(executor)) {}
  // Wakes `parking` once the deadline has passed, unless removed before.
  Entry add(Clock::time_point deadline, std::shared_ptr<Parking> parking);
  void remove(Entry entry) { entries_.erase(entry); }

 private:
  void arm(Clock::time_point at);
  void fire();
  boost::asio::steady_timer timer_;
  std::multimap<Clock::time_point, std::shared_ptr<Parking>> entries_;
  std::optional<Clock::time_point> armed_for_;
};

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

/*
 * Lets coroutines sleep until another thread, a deadline, a close or an unlock wakes them. A
 * Parking holds one suspended handler, or remembers a wake that came before it, and the deadline
 * watch, close signal and mutex all wake their waiters through it. A wake only says that something
 * may have changed, so waiters check their condition again in a loop.
 */
#include "ipc_client/waiting.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ipc_client {

namespace asio = boost::asio;

namespace {
template <class Handler>
struct ParkedHandlerOf final : detail::ParkedHandler {
  explicit ParkedHandlerOf(Handler h) : handler(std::move(h)) {}
  void resume() override {
    // Fetched before the handler is moved away. Posting means the coroutine does not continue
    // inside wake().
    const auto executor = asio::get_associated_executor(handler);
    asio::post(executor, std::move(handler));
  }
  Handler handler;
};
}  // namespace

void Parking::hold_or_resume(std::unique_ptr<detail::ParkedHandler> parked) {
  {
    std::lock_guard lock(mutex_);
    if (!woken_) {
      parked_ = std::move(parked);
      return;
    }
    // The wake came before the park: it is used up here and the handler resumes at once.
    woken_ = false;
  }
  parked->resume();
}

asio::awaitable<void> Parking::park() {
  auto initiation = [self = shared_from_this()](auto handler) {
    self->hold_or_resume(std::make_unique<ParkedHandlerOf<decltype(handler)>>(std::move(handler)));
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(initiation), asio::use_awaitable);
}

void Parking::wake() {
  std::unique_ptr<detail::ParkedHandler> parked;
  {
    std::lock_guard lock(mutex_);
    parked = std::move(parked_);
    // Early wakes do not add up: two of them let only one park through.
    if (!parked) woken_ = true;
  }
  if (parked) parked->resume();
}

DeadlineWatch::Entry DeadlineWatch::add(Clock::time_point deadline, std::shared_ptr<Parking> parking) {
  const auto entry = entries_.emplace(deadline, std::move(parking));
  // A 20 ms deadline pulls a timer set for 60 s forward; a later deadline is left for fire() to
  // arm.
  if (!armed_for_ || deadline < *armed_for_) arm(deadline);
  return entry;
}

void DeadlineWatch::arm(Clock::time_point at) {
  armed_for_ = at;
  timer_.expires_at(at);
  timer_.async_wait([weak = weak_from_this(), at](const boost::system::error_code& ec) {
    const auto self = weak.lock();
    // Setting the timer again cancels the old wait, but one that had already expired arrives
    // without an error, so the time is compared too.
    if (!self || ec || self->armed_for_ != at) return;
    self->fire();
  });
}

void DeadlineWatch::fire() {
  armed_for_.reset();
  const auto now = Clock::now();
  // Entries stay until their waiter removes them; only those still due are woken.
  for (auto it = entries_.begin(); it != entries_.end() && it->first <= now; ++it) it->second->wake();
  // Woken entries may still be in the map, so arming starts after now; otherwise the timer would
  // fire for them again and again.
  const auto next = entries_.upper_bound(now);
  if (next != entries_.end()) arm(next->first);
}

bool CloseSignal::raised() const {
  std::lock_guard lock(mutex_);
  return raised_;
}

void CloseSignal::raise() {
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    raised_ = true;
    wakers.swap(wakers_);
  }
  for (auto& wake : wakers) wake();
}

void CloseSignal::on_raise(std::function<void()> waker) {
  {
    std::lock_guard lock(mutex_);
    if (!raised_) {
      wakers_.push_back(std::move(waker));
      return;
    }
  }
  // Already raised, so the waker runs now instead of being kept for a raise that may not come.
  waker();
}

asio::awaitable<void> CloseSignal::wait() {
  if (raised()) co_return;
  const auto parking = std::make_shared<Parking>();
  on_raise(parking->waker());
  while (!raised()) co_await parking->park();
}

asio::awaitable<bool> AsyncMutex::lock(CloseSignal* give_up_on) {
  std::shared_ptr<Parking> parking;
  if (try_lock_or_queue(parking)) co_return true;
  while (true) {
    if (give_up_on && give_up_on->raised()) co_return false;
    const bool first_wait = !parking;
    if (first_wait) parking = std::make_shared<Parking>();
    // Trying and queueing happen under one lock, so an unlock since the first try is not missed.
    if (try_lock_or_queue(parking)) co_return true;
    // Done once per call, since these wakers stay until the signal is raised, while unlock()
    // empties its own list each time.
    if (first_wait && give_up_on) give_up_on->on_raise(parking->waker());
    co_await parking->park();
  }
}

bool AsyncMutex::try_lock_or_queue(const std::shared_ptr<Parking>& parking) {
  std::lock_guard lock(mutex_);
  if (!locked_) {
    locked_ = true;
    return true;
  }
  if (parking) wakers_.push_back(parking->waker());
  return false;
}

void AsyncMutex::unlock() {
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    locked_ = false;
    wakers.swap(wakers_);
  }
  // Everyone re-checks; whoever runs first takes the lock.
  for (auto& wake : wakers) wake();
}

}  // namespace ipc_client

#include "ipc_client/waiting.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ipc_client {

namespace asio = boost::asio;

Parking::Parking(asio::any_io_executor executor) : timer_(executor) {
  using Strand = asio::strand<asio::io_context::executor_type>;
  if (const auto* strand = executor.target<Strand>()) strand_ = *strand;
}

asio::awaitable<bool> Parking::park(std::chrono::steady_clock::time_point deadline) {
  // No co_return below runs while a lock is held: GCC 12 does not release it reliably there.
  if (take_wake()) co_return false;
  timer_.expires_at(deadline);
  boost::system::error_code ec;
  co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  const bool was_woken = take_wake();
  co_return !was_woken && !ec;
}

bool Parking::take_wake() {
  std::lock_guard lock(mutex_);
  const bool was_woken = woken_;
  woken_ = false;
  return was_woken;
}

void Parking::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  // Inside the waiter's strand the waiter is either parked already or has not looked yet (and
  // then finds the flag), so the wait can be cut short at once. From anywhere else the cancel
  // is posted to the strand, where it lands after the handler that started the wait.
  if (strand_ && strand_->running_in_this_thread()) {
    timer_.cancel();
    return;
  }
  asio::post(timer_.get_executor(), [self = shared_from_this()] { self->timer_.cancel(); });
}

asio::awaitable<std::shared_ptr<Parking>> make_parking() {
  const auto executor = co_await asio::this_coro::executor;
  co_return std::make_shared<Parking>(executor);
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
  waker();
}

asio::awaitable<void> CloseSignal::wait() {
  if (raised()) co_return;
  auto parking = co_await make_parking();
  on_raise(parking->waker());
  while (!raised()) {
    co_await parking->park();
    const auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) {
      co_return;
    }
  }
}

asio::awaitable<bool> AsyncMutex::lock(CloseSignal* give_up_on) {
  std::shared_ptr<Parking> parking;
  if (try_lock_or_queue(parking)) co_return true;
  while (true) {
    if (give_up_on && give_up_on->raised()) co_return false;
    const bool first_wait = !parking;
    if (first_wait) {
      const auto executor = co_await asio::this_coro::executor;
      parking = std::make_shared<Parking>(executor);
    }
    if (try_lock_or_queue(parking)) co_return true;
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

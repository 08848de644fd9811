/*
 * Passes notifications from a producer to a waiting coroutine, with a mutex guarding the items,
 * the flags and the wakers. `next` takes an item or parks; `push` and `end` wake whoever is
 * parked.
 */
#include "ipc_client/notifications.hpp"

#include <boost/asio/this_coro.hpp>

#include "ipc_client/waiting.hpp"

namespace ipc_client {

namespace asio = boost::asio;

void NotificationQueue::push(IpcNotification notification) {
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    if (receiver_gone_ || ended_) return;
    items_.push_back(std::move(notification));
    // Wakers are used once, and called after the lock is released so that one may enter the queue
    // again without deadlock.
    wakers.swap(wakers_);
  }
  for (auto& wake : wakers) wake();
}

void NotificationQueue::end() {
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    wakers.swap(wakers_);
  }
  for (auto& wake : wakers) wake();
}

void NotificationQueue::receiver_gone() {
  std::lock_guard lock(mutex_);
  receiver_gone_ = true;
  items_.clear();
}

std::optional<IpcNotification> NotificationQueue::take_or_queue(const std::shared_ptr<Parking>& parking,
                                                                bool& ended) {
  std::lock_guard lock(mutex_);
  // Items are checked before `ended_`, so those queued before `end` are still delivered.
  if (!items_.empty()) {
    IpcNotification item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  ended = ended_;
  // Registering under the same lock as the emptiness check means no push can slip in between
  // unnoticed.
  if (!ended) wakers_.push_back(parking->waker());
  return std::nullopt;
}

asio::awaitable<std::optional<IpcNotification>> NotificationQueue::next() {
  const auto parking = std::make_shared<Parking>();
  while (true) {
    bool ended = false;
    auto item = take_or_queue(parking, ended);
    // Returned outside the lock (GCC 12 does not release a lock held across co_return).
    if (item || ended) co_return item;
    co_await parking->park();
  }
}

}  // namespace ipc_client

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

asio::awaitable<std::optional<IpcNotification>> NotificationQueue::next() {
  const auto parking = std::make_shared<Parking>(co_await asio::this_coro::executor);
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (!items_.empty()) {
        IpcNotification item = std::move(items_.front());
        items_.pop_front();
        co_return item;
      }
      if (ended_) co_return std::nullopt;
      wakers_.push_back(parking->waker());
    }
    co_await parking->park();
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
      co_return std::nullopt;
    }
  }
}

}  // namespace ipc_client

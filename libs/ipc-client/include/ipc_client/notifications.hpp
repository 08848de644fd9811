#pragma once
// The unbounded first-in first-out queue between a connection's reader task and the
// application. Putting never waits, so a slow taker can never hold up the delivery of answers.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace ipc_client {

class Parking;

struct IpcNotification {
  std::string method;
  nlohmann::json params;  // null when the message had none
  std::optional<std::string> subscription;

  friend bool operator==(const IpcNotification&, const IpcNotification&) = default;
};

class NotificationQueue {
 public:
  // Dropped silently once the receiving end is gone.
  void push(IpcNotification notification);
  // After this, takers get what is queued and then the end.
  void end();
  void receiver_gone();
  // The next notification, waiting for one; none once the queue has ended and is empty.
  boost::asio::awaitable<std::optional<IpcNotification>> next();

 private:
  std::optional<IpcNotification> take_or_queue(const std::shared_ptr<Parking>& parking, bool& ended);
  std::mutex mutex_;
  std::deque<IpcNotification> items_;
  bool ended_ = false;
  bool receiver_gone_ = false;
  std::vector<std::function<void()>> wakers_;
};

// The reader task's end of the queue: ends the queue when released, however the task stops.
class NotificationSender {
 public:
  explicit NotificationSender(std::shared_ptr<NotificationQueue> queue) : queue_(std::move(queue)) {}
  NotificationSender(NotificationSender&&) noexcept = default;
  NotificationSender& operator=(NotificationSender&&) = delete;
  ~NotificationSender() {
    if (queue_) queue_->end();
  }
  void push(IpcNotification notification) { queue_->push(std::move(notification)); }
  void close() {
    if (queue_) queue_->end();
    queue_.reset();
  }

 private:
  std::shared_ptr<NotificationQueue> queue_;
};

}  // namespace ipc_client

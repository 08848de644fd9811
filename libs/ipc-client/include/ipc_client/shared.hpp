#pragma once
// What a connection shares with its reader task: the table of calls waiting for an answer,
// the close reason and the close signal. The mutex is held only for table and reason updates,
// never across a wait or while a waiting call is handed its outcome.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "ipc_client/ipc_error.hpp"
#include "ipc_client/messages.hpp"
#include "ipc_client/waiting.hpp"

namespace ipc_client {

using CallOutcome = std::expected<JsonRpcResponse, IpcError>;

namespace detail {
struct OneShotState {
  std::mutex mutex;
  std::optional<CallOutcome> value;
  bool sender_gone = false;
  bool receiver_gone = false;
  std::function<void()> waker;
};
}  // namespace detail

// The sending end of one call's one-shot channel; dropping it unsent closes the channel.
class CallSender {
 public:
  explicit CallSender(std::shared_ptr<detail::OneShotState> state) : state_(std::move(state)) {}
  CallSender(CallSender&&) noexcept = default;
  CallSender& operator=(CallSender&&) noexcept;
  ~CallSender();
  // True when the receiver was still there to take the outcome.
  bool send(CallOutcome outcome) &&;

 private:
  // Hands over the outcome, if any and the receiver is still there, and closes the channel.
  bool finish(std::optional<CallOutcome> outcome);
  std::shared_ptr<detail::OneShotState> state_;
};

// The receiving end, held by the waiting call.
class CallReceiver {
 public:
  enum class Status { Value, Closed, TimedOut };
  struct Received {
    Status status;
    std::optional<CallOutcome> outcome;
  };

  explicit CallReceiver(std::shared_ptr<detail::OneShotState> state) : state_(std::move(state)) {}
  CallReceiver(CallReceiver&&) noexcept = default;
  CallReceiver& operator=(CallReceiver&&) noexcept = default;
  ~CallReceiver();

  // Waits until the deadline, which `watch` (of the calling strand) keeps. A value that is there
  // when the deadline passes still counts.
  boost::asio::awaitable<Received> receive(std::chrono::steady_clock::time_point deadline, DeadlineWatch& watch);
  // Without waiting: the value, or whether the channel is closed (else TimedOut).
  Received try_receive();

 private:
  void forget_waker();
  std::shared_ptr<detail::OneShotState> state_;
};

struct IpcShared {
  CloseSignal close_signal;
  std::mutex mutex;
  std::optional<std::string> close_reason;
  std::unordered_map<std::uint64_t, CallSender> pending;
};

// The call's receiver, or Unexpected with the stored close reason. An entry already under the
// id is replaced and its channel closed.
std::expected<CallReceiver, IpcError> register_pending(IpcShared& shared, std::uint64_t id);
// Removes the entry, closing its channel; an unknown id does nothing.
void cancel_pending(IpcShared& shared, std::uint64_t id);
// True when a waiting call took the response; false when no entry or its receiver is gone.
// Ids are matched as the reader read them, so a negative id matches nothing.
bool complete_pending(IpcShared& shared, std::int64_t id, JsonRpcResponse response);
// Stores the reason unless one is stored, fails every waiting call with it (the reason given,
// not the stored one) and raises the close signal, every time.
void fail_all_pending(IpcShared& shared, const std::string& reason);
std::optional<std::string> closed_reason(IpcShared& shared);

}  // namespace ipc_client

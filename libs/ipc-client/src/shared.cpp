/*
 * Ties each pending call id to a one-shot channel. Registering puts the sending half in the table
 * and hands back the receiving half; completing, cancelling or failing takes the sender out again.
 * Each channel has its own mutex, while the table and the close reason share another. Senders are
 * removed under the table lock but finished after it is released, so no waker runs while the table
 * is locked. Once a close reason is set, new calls are refused.
 */
#include "ipc_client/shared.hpp"

#include <vector>

#include <boost/asio/this_coro.hpp>

namespace ipc_client {

namespace asio = boost::asio;

CallSender& CallSender::operator=(CallSender&& other) noexcept {
  // Assigning a sender to itself must not finish it, as that would close its own channel.
  if (this != &other) {
    (void)finish(std::nullopt);
    state_ = std::move(other.state_);
  }
  return *this;
}

CallSender::~CallSender() { (void)finish(std::nullopt); }

bool CallSender::send(CallOutcome outcome) && { return finish(std::move(outcome)); }

// An empty outcome only closes the channel. The waker is called after unlocking, since the code it
// wakes locks this state again.
bool CallSender::finish(std::optional<CallOutcome> outcome) {
  if (!state_) return false;
  std::function<void()> waker;
  bool taken = false;
  {
    std::lock_guard lock(state_->mutex);
    if (outcome && !state_->receiver_gone) {
      state_->value = std::move(outcome);
      taken = true;
    }
    state_->sender_gone = true;
    waker = std::move(state_->waker);
  }
  if (waker) waker();
  state_.reset();
  return taken;
}

CallReceiver::~CallReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_gone = true;
  state_->waker = nullptr;
}

void CallReceiver::forget_waker() {
  std::lock_guard lock(state_->mutex);
  state_->waker = nullptr;
}

CallReceiver::Received CallReceiver::try_receive() {
  std::lock_guard lock(state_->mutex);
  if (state_->value) {
    Received got{Status::Value, std::move(state_->value)};
    // A moved-from optional still counts as holding a value, so without this a second receive
    // would report Value again.
    state_->value.reset();
    return got;
  }
  return {state_->sender_gone ? Status::Closed : Status::TimedOut, std::nullopt};
}

asio::awaitable<CallReceiver::Received> CallReceiver::receive(std::chrono::steady_clock::time_point deadline,
                                                              DeadlineWatch& watch) {
  const auto parking = std::make_shared<Parking>();
  bool registered = false;
  // Locks are taken only inside plain functions: GCC 12 coroutines do not reliably release a
  // lock held across a suspension point or co_return.
  const auto ready_or_register = [&] {
    std::lock_guard lock(state_->mutex);
    if (state_->value || state_->sender_gone) return true;
    // Set under the same lock as the check, so a send that comes before the park still finds the
    // waker.
    if (!registered) state_->waker = parking->waker();
    registered = true;
    return false;
  };
  std::optional<DeadlineWatch::Entry> watched;
  while (!ready_or_register()) {
    // Tested after readiness, so an answer that is already there wins over a deadline that has
    // passed.
    if (std::chrono::steady_clock::now() >= deadline) break;
    if (!watched) watched = watch.add(deadline, parking);
    co_await parking->park();
  }
  if (watched) watch.remove(*watched);
  forget_waker();
  co_return try_receive();
}

std::expected<CallReceiver, IpcError> register_pending(IpcShared& shared, std::uint64_t id) {
  auto state = std::make_shared<detail::OneShotState>();
  std::optional<CallSender> replaced;
  {
    std::lock_guard lock(shared.mutex);
    // Tested under the lock that fail_all_pending holds to empty the table, so no call can slip in
    // afterwards and wait in vain.
    if (shared.close_reason) return std::unexpected(IpcError::unexpected(*shared.close_reason));
    auto [it, inserted] = shared.pending.try_emplace(id, state);
    if (!inserted) {
      // Moved out first, because assigning over it would close the old channel under the table
      // lock.
      replaced.emplace(std::move(it->second));
      it->second = CallSender(state);
    }
  }
  // The replaced sender closes its channel here, outside the lock.
  return CallReceiver(std::move(state));
}

void cancel_pending(IpcShared& shared, std::uint64_t id) {
  // Declared outside the locked block so that its destructor closes the channel after unlocking.
  std::optional<CallSender> removed;
  {
    std::lock_guard lock(shared.mutex);
    const auto it = shared.pending.find(id);
    if (it == shared.pending.end()) return;
    removed.emplace(std::move(it->second));
    shared.pending.erase(it);
  }
}

bool complete_pending(IpcShared& shared, std::int64_t id, JsonRpcResponse response) {
  // Without this, -3 would be looked up as 18446744073709551613.
  if (id < 0) return false;
  std::optional<CallSender> sender;
  {
    std::lock_guard lock(shared.mutex);
    const auto it = shared.pending.find(static_cast<std::uint64_t>(id));
    if (it == shared.pending.end()) return false;
    sender.emplace(std::move(it->second));
    shared.pending.erase(it);
  }
  return std::move(*sender).send(std::move(response));
}

void fail_all_pending(IpcShared& shared, const std::string& reason) {
  std::unordered_map<std::uint64_t, CallSender> taken;
  {
    std::lock_guard lock(shared.mutex);
    if (!shared.close_reason) shared.close_reason = reason;
    taken.swap(shared.pending);
  }
  for (auto& [id, sender] : taken) {
    (void)std::move(sender).send(std::unexpected(IpcError::unexpected(reason)));
  }
  shared.close_signal.raise();
}

std::optional<std::string> closed_reason(IpcShared& shared) {
  std::lock_guard lock(shared.mutex);
  return shared.close_reason;
}

}  // namespace ipc_client

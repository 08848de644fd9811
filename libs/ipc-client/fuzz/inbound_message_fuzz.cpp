// Any inbound message text: the reader's sorting must never crash, and no message, however
// broken, may end the connection or leave a waiting call both answered and waiting.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "ipc_client/client.hpp"
#include "platform/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    platform::log::set_dispatcher([](const platform::log::Event&) {}, [](platform::log::Level, std::string_view) {
      return false;
    });
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ipc_client::IpcShared shared;
  auto waiting = ipc_client::register_pending(shared, 1);
  if (!waiting) std::abort();
  auto queue = std::make_shared<ipc_client::NotificationQueue>();
  ipc_client::NotificationSender sender(queue);
  ipc_client::handle_inbound_text(text, shared, sender);
  if (ipc_client::closed_reason(shared) || shared.close_signal.raised()) std::abort();
  const auto got = waiting->try_receive();
  if (got.status == ipc_client::CallReceiver::Status::Value && !got.outcome) std::abort();
  if (got.status != ipc_client::CallReceiver::Status::TimedOut && !shared.pending.empty()) std::abort();
  return 0;
}

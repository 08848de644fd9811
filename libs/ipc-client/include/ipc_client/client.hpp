#pragma once
// The host's handle of one connection to the background service. Copies share the connection,
// which lives until the last copy is released. Every operation runs on the asynchronous runtime
// (a boost::asio::io_context, run by any number of threads); the connection's own work runs on
// one strand of it. A client must not outlive its runtime.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "ipc_client/ipc_error.hpp"
#include "ipc_client/notifications.hpp"
#include "ipc_client/shared.hpp"
#include "ipc_client/transport.hpp"

namespace ipc_client {

// Where a connection may be made, field for field from the discovery record. On this platform
// the Unix socket at `uds_path` takes the place of the named pipe; `pipe_name` is carried only.
struct ClientEndpoints {
  std::optional<std::filesystem::path> uds_path;
  std::optional<std::string> pipe_name;
  std::optional<std::string> ws_url;
  std::optional<std::string> token;
};

struct ClientOptions {
  // How long a call to a method may wait for its answer; the method registry's rule when empty.
  std::function<std::chrono::steady_clock::duration(std::string_view method)> time_limit;
  // The most that opening the WebSocket, upgrade included, may take.
  std::chrono::steady_clock::duration websocket_open_limit = std::chrono::seconds(10);
  // The user whose Unix socket listener is accepted as the service; this process's own when empty.
  std::optional<unsigned> service_uid;
  // The most the goodbye of a WebSocket connection may take.
  std::chrono::steady_clock::duration goodbye_limit = std::chrono::seconds(1);
};

namespace detail {
class Connection;
}

class IpcClient {
 public:
  // Takes over an open transport (whose executor is `strand`) and starts its reader task.
  static IpcClient create(boost::asio::io_context& runtime, Strand strand, Transport transport,
                          ClientOptions options = {});

  // The Unix socket when `uds_path` is present and connects (the WebSocket address and token are
  // then not used), else the WebSocket at `ws_url` with the token appended. One attempt, no
  // retries, nothing logged.
  static boost::asio::awaitable<std::expected<IpcClient, IpcError>> connect(
      boost::asio::io_context& runtime, ClientEndpoints endpoints, ClientOptions options = {});

  // Sends `method` with `params` (null for a method without parameters) and returns the answer's
  // `result`.
  boost::asio::awaitable<std::expected<nlohmann::json, IpcError>> call(std::string method,
                                                                      nlohmann::json params = nullptr);

  // The result decoded by `decode`, which returns the value or a JSON reader's message.
  template <class Decode>
  auto call_as(std::string method, nlohmann::json params, Decode decode) {
    return decoded(call(std::move(method), std::move(params)), std::move(decode));
  }

  // The next notification in arrival order; once the queue has ended, Unexpected with the close
  // reason ("daemon closed" when none is stored).
  boost::asio::awaitable<std::expected<IpcNotification, IpcError>> next_notification();

  // Completes once the connection is known to be closed.
  boost::asio::awaitable<void> closed();

  // The connection's strand: work spawned on it calls the client without changing threads.
  Strand executor() const;

  bool is_websocket() const;
  std::optional<std::string> session_token() const;
  void set_session_token(std::string token);
  std::optional<std::string> close_reason() const;

 private:
  template <class Decode>
  static auto decoded(boost::asio::awaitable<std::expected<nlohmann::json, IpcError>> answer, Decode decode)
      -> boost::asio::awaitable<std::expected<typename std::invoke_result_t<Decode, const nlohmann::json&>::value_type, IpcError>> {
    auto result = co_await std::move(answer);
    if (!result) co_return std::unexpected(std::move(result.error()));
    auto value = decode(*result);
    if (!value) co_return std::unexpected(IpcError::json(std::move(value.error())));
    co_return std::move(*value);
  }

  explicit IpcClient(std::shared_ptr<detail::Connection> connection) : connection_(std::move(connection)) {}
  std::shared_ptr<detail::Connection> connection_;
};

// The WebSocket address with the token appended as the query parameter `token`: "&" when the
// address has a "?" anywhere, else "?"; every byte but ASCII letters, digits and "-._~" as "%XX".
std::string append_query_param(std::string_view address, const std::optional<std::string>& token);

// Reads inbound messages until the connection ends, routing answers to their calls and
// notifications to the queue, and then fails what still waits. Started by IpcClient::create.
boost::asio::awaitable<void> reader_task(std::unique_ptr<TransportReader> reader,
                                         std::shared_ptr<IpcShared> shared, NotificationSender notifications,
                                         std::shared_ptr<std::atomic<bool>> aborted);

// Sorts one inbound message text; used by the reader task for every message.
void handle_inbound_text(std::string_view text, IpcShared& shared, NotificationSender& notifications);

}  // namespace ipc_client

// The safe-shutdown request over the host's service client, on a private event loop so that
// the calling thread (a task worker) never waits on a loop it would itself have to run.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "host_lifecycle/handshake.hpp"
#include "ipc_client/client.hpp"

namespace host_lifecycle {
namespace {

namespace asio = boost::asio;

asio::awaitable<PrepareCall> exchange(asio::io_context& io, platform::DiscoveryFile record,
                                      LifecycleOperation operation) {
  ipc_client::ClientEndpoints endpoints{record.uds_path, record.pipe_name, record.ws_url, record.token};
  auto client = co_await ipc_client::IpcClient::connect(io, std::move(endpoints));
  if (!client) co_return PrepareFailed{client.error().text()};
  nlohmann::json params = nlohmann::json::object();
  params["operation"] = std::string(operation_text(operation));
  auto answer = co_await client->call_as("system.prepareForLifecycle", std::move(params), decode_prepare_response);
  if (!answer) {
    const auto* refused = answer.error().as<ipc_client::IpcError::Daemon>();
    co_return PrepareFailed{answer.error().text(), refused ? std::optional(refused->code) : std::nullopt};
  }
  co_return *answer;
}

class DaemonPrepareRequester : public PrepareRequester {
 public:
  PrepareCall request(const platform::DiscoveryFile& record, LifecycleOperation operation,
                      std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::optional<PrepareCall> outcome;
    {
      asio::io_context io;
      asio::co_spawn(io, exchange(io, record, operation), [&](std::exception_ptr failure, PrepareCall call) {
        if (failure) {
          try {
            std::rethrow_exception(failure);
          } catch (const std::exception& e) {
            call = PrepareFailed{std::string("unexpected: ") + e.what()};
          }
        }
        outcome = std::move(call);
      });
      while (!outcome && !io.stopped() && std::chrono::steady_clock::now() < deadline) io.run_one_until(deadline);
      // Leaving the scope drops the connection with whatever is still pending on it.
      io.stop();
    }
    if (!outcome) return PrepareTimedOut{};
    return *outcome;
  }
};

}  // namespace

PrepareRequester& daemon_prepare_requester() {
  static DaemonPrepareRequester requester;
  return requester;
}

}  // namespace host_lifecycle

#pragma once
// Opening a working connection to the background service: its endpoints from the discovery
// record, a transport, and the version handshake, which is the first call on every connection.

#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "ipc_client/client.hpp"
#include "ipc_client/update_channel.hpp"
#include "platform/discovery.hpp"
#include "platform/paths.hpp"

namespace ipc_client {

// The program's own version, sent in every handshake.
extern const char* const kClientVersion;
// The service's code for "this client's version is not supported".
inline constexpr int kIncompatibleVersionCode = -32001;

struct VersionRange {
  std::string min;
  std::string max;
};

struct HandshakeResponse {
  std::string daemon_version;
  VersionRange supported_client_range;
  std::string session_token;
  std::optional<std::string> build_id;
  std::optional<UpdateChannel> channel;
};

// `build_id` null, `client_kind` "corvane-ui", `client_version` the program's version; the
// members go out in key order.
nlohmann::json handshake_params();

// Unknown members are skipped; null counts as absent for the two optional ones.
std::expected<HandshakeResponse, std::string> decode_handshake_response(const nlohmann::json& value);

ClientEndpoints endpoints_from(const platform::DiscoveryFile& record);

// A client on which the handshake succeeded (its session token stored), or the error's text.
// The discovery record is read at the call, so `env` need only live for the call itself.
boost::asio::awaitable<std::expected<IpcClient, std::string>> connect_daemon(
    boost::asio::io_context& runtime, const platform::Environment& env = platform::process_environment(),
    ClientOptions options = {});

}  // namespace ipc_client

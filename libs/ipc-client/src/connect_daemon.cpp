/*
 * Connects to the local daemon and completes the version handshake before the caller gets a
 * client. `connect_daemon` reads the discovery record at once and passes it to the coroutine
 * `connect_with`, which opens the connection, sends `system.handshake` and stores the session
 * token from the reply in the client. The decoders above it turn the reply's JSON into typed
 * values and stop at the first problem. Failures reach the caller as plain text.
 */
#include "ipc_client/connect_daemon.hpp"

#include "ipc_client/messages.hpp"

namespace ipc_client {
namespace {

using nlohmann::json;

std::expected<std::string, std::string> get_string(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type_text(value, "a string"));
  return value.get<std::string>();
}

// Both bounds are required and unknown members are skipped, so `{"min":"1.0"}` fails with "missing
// field `max`". The strings are taken as they come: nothing here checks that they are versions or
// that `min` is not above `max`.
std::expected<VersionRange, std::string> decode_version_range(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type_text(value, "struct VersionRange"));
  std::optional<std::string> min;
  std::optional<std::string> max;
  for (const auto& [key, member] : value.items()) {
    if (key != "min" && key != "max") continue;
    auto text = get_string(member);
    if (!text) return std::unexpected(text.error());
    (key == "min" ? min : max) = std::move(*text);
  }
  if (!min) return std::unexpected("missing field `min`");
  if (!max) return std::unexpected("missing field `max`");
  return VersionRange{std::move(*min), std::move(*max)};
}

}  // namespace

const char* const kClientVersion = CORVANE_VERSION;

json handshake_params() {
  // A plain (key-sorted) object: build_id, client_kind, client_version on the wire.
  return json{{"client_version", kClientVersion}, {"client_kind", "corvane-ui"}, {"build_id", nullptr}};
}

// Three members are required. The flags record that a member was present, so an empty string still
// counts, while a null in a required member is a type error. Unknown members are ignored, and a
// null `build_id` or `channel` is treated like an absent one.
std::expected<HandshakeResponse, std::string> decode_handshake_response(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type_text(value, "struct HandshakeResponse"));
  HandshakeResponse out;
  bool has_version = false;
  bool has_range = false;
  bool has_token = false;
  for (const auto& [key, member] : value.items()) {
    if (key == "daemon_version" || key == "session_token") {
      auto text = get_string(member);
      if (!text) return std::unexpected(text.error());
      (key == "daemon_version" ? out.daemon_version : out.session_token) = std::move(*text);
      (key == "daemon_version" ? has_version : has_token) = true;
    } else if (key == "supported_client_range") {
      auto range = decode_version_range(member);
      if (!range) return std::unexpected(range.error());
      out.supported_client_range = std::move(*range);
      has_range = true;
    } else if (key == "build_id" && !member.is_null()) {
      auto text = get_string(member);
      if (!text) return std::unexpected(text.error());
      out.build_id = std::move(*text);
    } else if (key == "channel" && !member.is_null()) {
      auto channel = parse_update_channel(member);
      if (!channel) return std::unexpected(channel.error());
      out.channel = *channel;
    }
  }
  if (!has_version) return std::unexpected("missing field `daemon_version`");
  if (!has_range) return std::unexpected("missing field `supported_client_range`");
  if (!has_token) return std::unexpected("missing field `session_token`");
  return out;
}

// The values are matched by position, so their order must follow what `ClientEndpoints` expects.
ClientEndpoints endpoints_from(const platform::DiscoveryFile& record) {
  return {record.uds_path, record.pipe_name, record.ws_url, record.token};
}

namespace {

// The parameters arrive as owned values already made: GCC 12 mishandles by-value parameters of a
// coroutine that the caller builds from default arguments.
boost::asio::awaitable<std::expected<IpcClient, std::string>> connect_with(
    boost::asio::io_context& runtime, std::optional<platform::DiscoveryFile> record,
    std::shared_ptr<ClientOptions> options) {
  // The coroutine body runs only once awaited, so a missing record is reported through the awaited
  // result, not at the call to `connect_daemon`.
  if (!record) co_return std::unexpected("the daemon has not written its discovery file");
  auto client = co_await IpcClient::connect(runtime, endpoints_from(*record), *options);
  if (!client) co_return std::unexpected(client.error().text());

  auto answer = co_await client->call_as("system.handshake", handshake_params(), decode_handshake_response);
  if (!answer) {
    // Only the service judges versions; its range is not trusted into the text.
    if (const auto* refused = answer.error().as<IpcError::Daemon>();
        refused && refused->code == kIncompatibleVersionCode) {
      // With "?" for both ends the text reads "supports ?..=?", so the user still gets the advice
      // to restart.
      co_return std::unexpected(IpcError::incompatible(kClientVersion, "?", "?").text());
    }
    co_return std::unexpected(answer.error().text());
  }
  // The token is set only after the handshake succeeded, so a client returned from here already
  // carries it.
  client->set_session_token(std::move(answer->session_token));
  co_return std::move(*client);
}

}  // namespace

// This is a plain function that returns the coroutine. The shared pointer in the coroutine's frame
// keeps the options alive while `connect` uses them by reference; `runtime` is held by reference
// too and must outlive the wait.
boost::asio::awaitable<std::expected<IpcClient, std::string>> connect_daemon(boost::asio::io_context& runtime,
                                                                             const platform::Environment& env,
                                                                             ClientOptions options) {
  // The record is read here, before anything waits, so `env` need not outlive this call.
  return connect_with(runtime, platform::read_discovery(env), std::make_shared<ClientOptions>(std::move(options)));
}

}  // namespace ipc_client

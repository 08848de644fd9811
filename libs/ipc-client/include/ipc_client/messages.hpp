#pragma once
// The JSON-RPC 2.0 records that cross the channel to the background service, the compact
// encoder with its fixed member order, and the decoders of answers and notifications.
// Decoders take an already parsed value, in which a repeated member has kept its last value,
// and report problems in the texts of a derived record decoder ("missing field `id`").

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace ipc_client {

// Number, String or Null, in that order.
using RequestId = std::variant<std::int64_t, std::string, std::nullptr_t>;

// A request, or a notification when it has no id.
struct JsonRpcRequest {
  std::string jsonrpc = "2.0";
  std::optional<RequestId> id;
  std::string method;
  std::optional<nlohmann::json> params;
  std::optional<std::string> trace;

  friend bool operator==(const JsonRpcRequest&, const JsonRpcRequest&) = default;
};

struct JsonRpcError {
  std::int32_t code = 0;
  std::string message;
  std::optional<nlohmann::json> data;

  friend bool operator==(const JsonRpcError&, const JsonRpcError&) = default;
};

struct JsonRpcResponse {
  std::string jsonrpc;
  RequestId id;
  // The `result` value (null included), or the error object.
  std::variant<nlohmann::json, JsonRpcError> outcome;

  const nlohmann::json* result() const { return std::get_if<nlohmann::json>(&outcome); }
  const JsonRpcError* error() const { return std::get_if<JsonRpcError>(&outcome); }

  friend bool operator==(const JsonRpcResponse&, const JsonRpcResponse&) = default;
};

struct DecodeError {
  std::string message;
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

struct EncodeError {
  std::string message;
};

// Compact UTF-8 JSON: jsonrpc, id, method, params, trace; absent members write nothing.
std::expected<std::string, EncodeError> encode_request(const JsonRpcRequest& request);

std::expected<RequestId, DecodeError> decode_request_id(const nlohmann::json& value);
std::expected<JsonRpcError, DecodeError> decode_error_object(const nlohmann::json& value);
std::expected<JsonRpcResponse, DecodeError> decode_response(const nlohmann::json& value);
std::expected<JsonRpcRequest, DecodeError> decode_request(const nlohmann::json& value);

// How a value is named in decoding errors: integer `5`, floating point `1.5`, string "a",
// boolean `true`, null, sequence, map.
std::string describe_value(const nlohmann::json& value);

// "invalid type: <described value>, expected <expected>".
std::string invalid_type_text(const nlohmann::json& got, std::string_view expected);

}  // namespace ipc_client

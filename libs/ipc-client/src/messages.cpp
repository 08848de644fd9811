/*
 * Converts JSON-RPC messages between typed structs and JSON. `encode_request` writes the text
 * member by member, while the decoders walk a parsed value, ignore members they do not know and
 * return a `DecodeError` at the first mismatch. Requests and responses share `decode_request_id`,
 * so both accept the same kinds of id. The type mismatch texts come from `describe_value` and
 * `invalid_type_text`, which the handshake decoding also uses.
 */
#include "ipc_client/messages.hpp"

#include <limits>
#include <string_view>

namespace ipc_client {
namespace {

using nlohmann::json;

DecodeError invalid_type(const json& got, std::string_view expected) {
  return {invalid_type_text(got, expected)};
}

DecodeError missing_field(std::string_view field) {
  return {"missing field `" + std::string(field) + "`"};
}

std::expected<std::string, DecodeError> get_string(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// The parser stores non-negative integers as unsigned, so these are compared as unsigned before
// any conversion: 18446744073709551615 read as signed would turn into -1 and appear to fit. A
// float such as 1.0 is a type error, not a range error.
std::expected<std::int32_t, DecodeError> get_i32(const json& value) {
  if (value.is_number_integer()) {
    const bool fits = value.is_number_unsigned()
                          ? value.get<std::uint64_t>() <=
                                static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                          : value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (fits) return static_cast<std::int32_t>(value.get<std::int64_t>());
    return std::unexpected(DecodeError{"invalid value: " + describe_value(value) + ", expected i32"});
  }
  return std::unexpected(invalid_type(value, "i32"));
}

// Strict handling throws on invalid UTF-8; `encode_request` catches that and returns an
// `EncodeError`.
std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::strict);
}

}  // namespace

std::string describe_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // Invalid UTF-8 is replaced here rather than thrown on, since this text describes input that
    // is already being rejected.
    case json::value_t::string: return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    default: return "map";
  }
}

// For the number 5 where a string is wanted, this gives "invalid type: integer `5`, expected a
// string".
std::string invalid_type_text(const json& got, std::string_view expected) {
  return "invalid type: " + describe_value(got) + ", expected " + std::string(expected);
}

// Appending by hand fixes the member order as jsonrpc, id, method, params, trace, where a `json`
// object would sort its keys. Absent optional members are left out, but an id that is present and
// holds null is written as `"id":null`. Id 7 and method "x" with nothing else give
// `{"jsonrpc":"2.0","id":7,"method":"x"}` when `jsonrpc` is "2.0".
std::expected<std::string, EncodeError> encode_request(const JsonRpcRequest& request) {
  try {
    std::string out = "{\"jsonrpc\":" + dump(request.jsonrpc);
    if (request.id) {
      out += ",\"id\":";
      std::visit(
          [&out](const auto& id) {
            using T = std::decay_t<decltype(id)>;
            if constexpr (std::is_same_v<T, std::int64_t>) out += std::to_string(id);
            else if constexpr (std::is_same_v<T, std::string>) out += dump(id);
            else out += "null";
          },
          *request.id);
    }
    out += ",\"method\":" + dump(request.method);
    if (request.params) out += ",\"params\":" + dump(*request.params);
    if (request.trace) out += ",\"trace\":" + dump(*request.trace);
    out += '}';
    return out;
  } catch (const json::exception& e) {
    return std::unexpected(EncodeError{e.what()});
  }
}

// Integers, strings and null are accepted. The unsigned test has to come first, because
// `is_number_integer` is also true for unsigned values and would let one above the signed 64-bit
// maximum wrap to a negative id. Such a value falls through to the error at the end, as do
// fractions, booleans, arrays and objects.
std::expected<RequestId, DecodeError> decode_request_id(const json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return RequestId{value.get<std::int64_t>()};
    }
  } else if (value.is_number_integer()) {
    return RequestId{value.get<std::int64_t>()};
  } else if (value.is_string()) {
    return RequestId{value.get<std::string>()};
  } else if (value.is_null()) {
    return RequestId{nullptr};
  }
  return std::unexpected(DecodeError{"data did not match any variant of untagged enum RequestId"});
}

// `code` and `message` are required, and a null there is a type error. A null `data` leaves the
// field unset; other data is copied without checking its shape.
std::expected<JsonRpcError, DecodeError> decode_error_object(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct JsonRpcError"));
  JsonRpcError error;
  bool has_code = false;
  bool has_message = false;
  for (const auto& [key, member] : value.items()) {
    if (key == "code") {
      auto code = get_i32(member);
      if (!code) return std::unexpected(code.error());
      error.code = *code;
      has_code = true;
    } else if (key == "message") {
      auto message = get_string(member);
      if (!message) return std::unexpected(message.error());
      error.message = std::move(*message);
      has_message = true;
    } else if (key == "data" && !member.is_null()) {
      error.data = member;
    }
  }
  if (!has_code) return std::unexpected(missing_field("code"));
  if (!has_message) return std::unexpected(missing_field("message"));
  return error;
}

// `jsonrpc` must be a string, but its content is not compared with a version. A null id counts as
// present; only a missing one is an error.
std::expected<JsonRpcResponse, DecodeError> decode_response(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct JsonRpcResponse"));
  std::optional<std::string> jsonrpc;
  std::optional<RequestId> id;
  for (const auto& [key, member] : value.items()) {
    if (key == "jsonrpc") {
      auto text = get_string(member);
      if (!text) return std::unexpected(text.error());
      jsonrpc = std::move(*text);
    } else if (key == "id") {
      auto decoded = decode_request_id(member);
      if (!decoded) return std::unexpected(decoded.error());
      id = std::move(*decoded);
    }
  }
  if (!jsonrpc) return std::unexpected(missing_field("jsonrpc"));
  if (!id) return std::unexpected(missing_field("id"));

  // The two members treat null differently: a null `error` counts as absent, while a null `result`
  // is a real result. So `{"result":null,"error":null}` with a valid id and jsonrpc decodes as
  // success. `handle_response` depends on this, because it swaps the result out and leaves null in
  // its place.
  const auto result = value.find("result");
  const auto error_member = value.find("error");
  std::optional<JsonRpcError> error;
  if (error_member != value.end() && !error_member->is_null()) {
    auto decoded = decode_error_object(*error_member);
    if (!decoded) return std::unexpected(decoded.error());
    error = std::move(*decoded);
  }
  const bool has_result = result != value.end();
  if (has_result && error) {
    return std::unexpected(DecodeError{
        "JSON-RPC response carries both `result` and `error`; exactly one is required"});
  }
  if (!has_result && !error) {
    return std::unexpected(DecodeError{
        "JSON-RPC response carries neither `result` nor `error`; exactly one is required"});
  }
  // The null outcome is a placeholder; the checks above guarantee that exactly one of the two
  // branches below replaces it.
  JsonRpcResponse response{std::move(*jsonrpc), std::move(*id), nullptr};
  if (error) response.outcome = std::move(*error);
  else response.outcome = *result;
  return response;
}

// The required members are tested before the null check, so a null `method` is a type error,
// whereas a null `id`, `params` or `trace` means the member is absent. This lets a notification
// carry `"id":null`.
std::expected<JsonRpcRequest, DecodeError> decode_request(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct JsonRpcRequest"));
  JsonRpcRequest request;
  bool has_jsonrpc = false;
  bool has_method = false;
  for (const auto& [key, member] : value.items()) {
    if (key == "jsonrpc" || key == "method") {
      auto text = get_string(member);
      if (!text) return std::unexpected(text.error());
      (key == "jsonrpc" ? request.jsonrpc : request.method) = std::move(*text);
      (key == "jsonrpc" ? has_jsonrpc : has_method) = true;
    } else if (member.is_null()) {
      continue;
    } else if (key == "id") {
      auto decoded = decode_request_id(member);
      if (!decoded) return std::unexpected(decoded.error());
      request.id = std::move(*decoded);
    } else if (key == "params") {
      request.params = member;
    } else if (key == "trace") {
      auto text = get_string(member);
      if (!text) return std::unexpected(text.error());
      request.trace = std::move(*text);
    }
  }
  if (!has_jsonrpc) return std::unexpected(missing_field("jsonrpc"));
  if (!has_method) return std::unexpected(missing_field("method"));
  return request;
}

}  // namespace ipc_client

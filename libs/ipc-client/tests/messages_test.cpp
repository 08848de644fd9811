/*
 * Fixes the JSON form of requests, responses, error objects and ids, and the exact messages given
 * for malformed input. Each table row pairs a wire text with the value or error expected from it;
 * the encoder's rows run the other way, from value to text. The decoders take JSON that is already
 * parsed, so the rows test the shape of a message and not its syntax. A last test joins both
 * directions by decoding what the encoder wrote.
 */
#include "ipc_client/messages.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ipc_client {
namespace {

using nlohmann::json;

// The order is jsonrpc, id, method, params, trace, while keys inside params are sorted. An unset
// optional leaves its member out, but a null that is set gets written: an unset id yields no "id"
// at all, and RequestId{nullptr} yields "id":null. In the escapes row, control characters below
// 0x20 are escaped, whereas 0x7F and non-ASCII text pass through as raw bytes.
TEST(EncodeRequest, WritesMembersInFixedOrderWithoutWhiteSpace) {
  const struct {
    const char* name;
    JsonRpcRequest request;
    std::string wire;
  } cases[] = {
      {"notification without params", {"2.0", std::nullopt, "system.version", std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","method":"system.version"})"},
      {"null params kept", {"2.0", RequestId{1}, "system.version", json(nullptr), std::nullopt},
       R"({"jsonrpc":"2.0","id":1,"method":"system.version","params":null})"},
      {"id zero", {"2.0", RequestId{0}, "m", std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":0,"method":"m"})"},
      {"negative id", {"2.0", RequestId{-42}, "m", std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":-42,"method":"m"})"},
      {"largest id",
       {"2.0", RequestId{std::numeric_limits<std::int64_t>::max()}, "m", std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":9223372036854775807,"method":"m"})"},
      {"smallest id",
       {"2.0", RequestId{std::numeric_limits<std::int64_t>::min()}, "m", std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":-9223372036854775808,"method":"m"})"},
      {"string id", {"2.0", RequestId{std::string("7")}, "m", std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":"7","method":"m"})"},
      {"null id", {"2.0", RequestId{nullptr}, "m", std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":null,"method":"m"})"},
      {"params keys sorted, trace last",
       {"2.0", RequestId{3}, "system.handshake",
        json{{"client_version", "1.0.1"}, {"build_id", "1b5c7ab"}, {"client_kind", "host"}},
        std::string("t")},
       R"({"jsonrpc":"2.0","id":3,"method":"system.handshake","params":{"build_id":"1b5c7ab","client_kind":"host","client_version":"1.0.1"},"trace":"t"})"},
      {"escapes",
       {"2.0", RequestId{1}, "a\"b\\c", json::array({"\b\t\n\f\r", std::string("\x01\x1f\x7f", 3), "é€"}),
        std::nullopt},
       "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"a\\\"b\\\\c\",\"params\":"
       "[\"\\b\\t\\n\\f\\r\",\"\\u0001\\u001f\x7f\",\"é€\"]}"},
  };
  for (const auto& c : cases) {
    const auto wire = encode_request(c.request);
    // The text is dereferenced on the next line, which is valid only if encoding succeeded.
    ASSERT_TRUE(wire) << c.name;
    EXPECT_EQ(*wire, c.wire) << c.name;
  }
}

// The byte 0xFF occurs nowhere in valid UTF-8. The JSON library accepts it when the value is built
// and by default throws when writing it out, so the encoder has to turn that into a failed result;
// an exception that got out would fail this test.
TEST(EncodeRequest, RefusesTextThatIsNotUtf8) {
  const JsonRpcRequest request{"2.0", RequestId{1}, "m", json("\xFF"), std::nullopt};
  EXPECT_FALSE(encode_request(request));
}

// An id is a signed 64-bit integer, a string or null, and its JSON type is kept: "7" stays a
// string and doesn't become the number 7. The limits are exact: 9223372036854775807 is accepted
// and one more is refused. Spelling counts too, since the parser makes floating point numbers of
// 1.0 and 1e2, and these are refused although their values are whole.
TEST(DecodeRequestId, MatchesTheFirstFittingVariant) {
  // A refused id gets the same message whatever its type or value, as no single variant can be
  // blamed.
  const std::string untagged = "data did not match any variant of untagged enum RequestId";
  const struct {
    const char* text;
    std::optional<RequestId> id;
  } cases[] = {
      {"0", RequestId{0}},
      {"-7", RequestId{-7}},
      {"9223372036854775807", RequestId{std::numeric_limits<std::int64_t>::max()}},
      {"-9223372036854775808", RequestId{std::numeric_limits<std::int64_t>::min()}},
      {"\"7\"", RequestId{std::string("7")}},
      {"null", RequestId{nullptr}},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1.0", std::nullopt},
      {"1e2", std::nullopt},
      {"true", std::nullopt},
      {"[1]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) {
    // Parsing from text matters here: the parser picks signed, unsigned or floating point from the
    // literal. 18446744073709551616 is too large even for an unsigned 64-bit integer and arrives
    // as floating point.
    const auto got = decode_request_id(json::parse(c.text));
    if (c.id) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, *c.id) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().message, untagged) << c.text;
    }
  }
}

// The code must fit a signed 32-bit integer: 2147483647 passes and 2147483648 is an invalid value,
// while 1.5 or "1" is an invalid type. Null data counts as absent, but a null message is an error
// because that member is required. Unknown members are ignored.
TEST(DecodeErrorObject, ChecksCodeMessageAndData) {
  const struct {
    const char* text;
    std::expected<JsonRpcError, DecodeError> expected;
  } cases[] = {
      {R"({"code":-32001,"message":"incompatible"})", JsonRpcError{-32001, "incompatible", std::nullopt}},
      {R"({"code":1,"message":"m","data":null})", JsonRpcError{1, "m", std::nullopt}},
      {R"({"code":1,"message":"m","data":{"k":[1]},"extra":true})",
       JsonRpcError{1, "m", json{{"k", {1}}}}},
      {R"({"code":2147483647,"message":"m"})", JsonRpcError{2147483647, "m", std::nullopt}},
      {R"({"code":-2147483648,"message":"m"})", JsonRpcError{-2147483647 - 1, "m", std::nullopt}},
      {R"({"code":2147483648,"message":"m"})",
       std::unexpected(DecodeError{"invalid value: integer `2147483648`, expected i32"})},
      {R"({"code":-2147483649,"message":"m"})",
       std::unexpected(DecodeError{"invalid value: integer `-2147483649`, expected i32"})},
      {R"({"code":1.5,"message":"m"})",
       std::unexpected(DecodeError{"invalid type: floating point `1.5`, expected i32"})},
      {R"({"code":"1","message":"m"})",
       std::unexpected(DecodeError{"invalid type: string \"1\", expected i32"})},
      {R"({"code":1,"message":null})",
       std::unexpected(DecodeError{"invalid type: null, expected a string"})},
      {R"({"message":"m"})", std::unexpected(DecodeError{"missing field `code`"})},
      {R"({"code":1})", std::unexpected(DecodeError{"missing field `message`"})},
      {R"([1,"m"])", std::unexpected(DecodeError{"invalid type: sequence, expected struct JsonRpcError"})},
  };
  // Comparing the whole expected object covers both outcomes: a value must match in all its
  // members, an error in its message, and one never equals the other.
  for (const auto& c : cases) EXPECT_EQ(decode_error_object(json::parse(c.text)), c.expected) << c.text;
}

// Null means different things for the two outcomes. "result":null is a real result, whereas
// "error":null counts as no error. So result 5 beside a null error decodes to 5, and a null error
// alone is reported as neither. The id must be present, though it may be null. The version must be
// a string, but its content isn't checked: "1.0" is accepted and handed on unchanged.
TEST(DecodeResponse, NeedsExactlyOneOutcome) {
  const std::string both = "JSON-RPC response carries both `result` and `error`; exactly one is required";
  const std::string neither =
      "JSON-RPC response carries neither `result` nor `error`; exactly one is required";
  // The error expected from the row with code -32601, which also shows that a string id and an
  // unknown member don't disturb decoding.
  const JsonRpcError failure{-32601, "no such method", std::nullopt};
  const struct {
    const char* text;
    std::expected<JsonRpcResponse, DecodeError> expected;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"result":{"ok":true}})",
       JsonRpcResponse{"2.0", RequestId{1}, json{{"ok", true}}}},
      {R"({"jsonrpc":"2.0","id":1,"result":null})", JsonRpcResponse{"2.0", RequestId{1}, json(nullptr)}},
      {R"({"jsonrpc":"2.0","id":1,"result":5,"error":null})", JsonRpcResponse{"2.0", RequestId{1}, json(5)}},
      {R"({"jsonrpc":"1.0","id":"a","error":{"code":-32601,"message":"no such method"},"trace":"x"})",
       JsonRpcResponse{"1.0", RequestId{std::string("a")}, failure}},
      {R"({"jsonrpc":"2.0","id":null,"result":[]})", JsonRpcResponse{"2.0", RequestId{nullptr}, json::array()}},
      {R"({"jsonrpc":"2.0","id":1,"result":1,"error":{"code":1,"message":"m"}})",
       std::unexpected(DecodeError{both})},
      {R"({"jsonrpc":"2.0","id":1})", std::unexpected(DecodeError{neither})},
      {R"({"jsonrpc":"2.0","id":1,"error":null})", std::unexpected(DecodeError{neither})},
      {R"({"id":1,"result":1})", std::unexpected(DecodeError{"missing field `jsonrpc`"})},
      {R"({"jsonrpc":"2.0","result":1})", std::unexpected(DecodeError{"missing field `id`"})},
      {R"({"jsonrpc":2,"id":1,"result":1})",
       std::unexpected(DecodeError{"invalid type: integer `2`, expected a string"})},
      {R"({"jsonrpc":"2.0","id":1.0,"result":1})",
       std::unexpected(DecodeError{"data did not match any variant of untagged enum RequestId"})},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":1}})",
       std::unexpected(DecodeError{"missing field `message`"})},
      {R"({"jsonrpc":"2.0","id":1,"error":"boom"})",
       std::unexpected(DecodeError{"invalid type: string \"boom\", expected struct JsonRpcError"})},
      {R"("text")", std::unexpected(DecodeError{"invalid type: string \"text\", expected struct JsonRpcResponse"})},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_response(json::parse(c.text)), c.expected) << c.text;
}

// Here the id is optional, unlike in a response, and a null id, params or trace reads as absent. A
// message with "id":null therefore becomes a notification. A member that is present and not null
// must still have the right type: an id of true is refused, not dropped.
TEST(DecodeRequest, ReadsNotificationsAndRequests) {
  const struct {
    const char* text;
    std::expected<JsonRpcRequest, DecodeError> expected;
  } cases[] = {
      {R"({"jsonrpc":"2.0","method":"preferences.event","params":{"a":1}})",
       JsonRpcRequest{"2.0", std::nullopt, "preferences.event", json{{"a", 1}}, std::nullopt}},
      {R"({"jsonrpc":"2.0","method":"m","id":null,"params":null,"trace":null})",
       JsonRpcRequest{"2.0", std::nullopt, "m", std::nullopt, std::nullopt}},
      {R"({"jsonrpc":"2.0","method":"m","id":"7","trace":"abc","other":[1]})",
       JsonRpcRequest{"2.0", RequestId{std::string("7")}, "m", std::nullopt, std::string("abc")}},
      {R"({"method":"m"})", std::unexpected(DecodeError{"missing field `jsonrpc`"})},
      {R"({"jsonrpc":"2.0"})", std::unexpected(DecodeError{"missing field `method`"})},
      {R"({"jsonrpc":"2.0","method":7})",
       std::unexpected(DecodeError{"invalid type: integer `7`, expected a string"})},
      {R"({"jsonrpc":"2.0","method":"m","id":true})",
       std::unexpected(DecodeError{"data did not match any variant of untagged enum RequestId"})},
      {R"({"jsonrpc":"2.0","method":"m","trace":false})",
       std::unexpected(DecodeError{"invalid type: boolean `false`, expected a string"})},
      {R"([])", std::unexpected(DecodeError{"invalid type: sequence, expected struct JsonRpcRequest"})},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_request(json::parse(c.text)), c.expected) << c.text;
}

// The round trip sets all optional members and uses no nulls. A null id or null params would be
// written as null but read back as absent, so such a request wouldn't compare equal to itself
// afterwards.
TEST(DecodeRequest, ReadsBackWhatTheEncoderWrote) {
  const JsonRpcRequest request{"2.0", RequestId{12}, "device.config.get", json{{"device_id", "d1"}},
                               std::string("00ff")};
  const auto wire = encode_request(request);
  // Decoding needs the text, so a failed encoding ends the test here.
  ASSERT_TRUE(wire);
  EXPECT_EQ(decode_request(json::parse(*wire)), request);
}

}  // namespace
}  // namespace ipc_client

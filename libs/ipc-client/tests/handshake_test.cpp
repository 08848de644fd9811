/*
 * Checks the handshake in both directions: the parameters a client sends, and the answer it
 * decodes, down to the exact error texts. Two table tests pass JSON values straight to the
 * decoders, so they need neither a socket nor a second thread. The parameter test makes a real
 * call over a socket pair: the client runs on the runtime's thread while the test thread plays the
 * service, reads the request, replies, and only then collects the result. The last test fixes the
 * wording of a version mismatch.
 */
#include <gtest/gtest.h>

#include "client_test_support.hpp"
#include "ipc_client/connect_daemon.hpp"

namespace ipc_client {
namespace {

using nlohmann::json;

// A channel is either a string or an object with exactly one key whose value is null, so "beta"
// and {"beta": null} both give Beta. Names are case-sensitive. In the object form a known name can
// still fail on its value, as {"beta": 1} does.
TEST(ParseUpdateChannel, AcceptsTheThreeNamesAndTheirUnitForms) {
  const struct {
    json value;
    std::optional<UpdateChannel> channel;
    const char* error;
  } cases[] = {
      {"alpha", UpdateChannel::Alpha, ""},
      {"beta", UpdateChannel::Beta, ""},
      {"release", UpdateChannel::Release, ""},
      {json{{"beta", nullptr}}, UpdateChannel::Beta, ""},
      {"Beta", std::nullopt, "unknown variant `Beta`, expected one of `alpha`, `beta`, `release`"},
      {"stable", std::nullopt, "unknown variant `stable`, expected one of `alpha`, `beta`, `release`"},
      {json{{"nightly", nullptr}}, std::nullopt, "unknown variant `nightly`, expected one of `alpha`, `beta`, `release`"},
      {json{{"beta", 1}}, std::nullopt, "invalid type: integer `1`, expected unit variant"},
      {json::object(), std::nullopt, "invalid value: map, expected map with a single key"},
      {json{{"alpha", nullptr}, {"beta", nullptr}}, std::nullopt, "invalid value: map, expected map with a single key"},
      {2, std::nullopt, "invalid type: integer `2`, expected string or map"},
      {true, std::nullopt, "invalid type: boolean `true`, expected string or map"},
      {json::array({"beta"}), std::nullopt, "invalid type: sequence, expected string or map"},
      {nullptr, std::nullopt, "invalid type: null, expected string or map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const auto got = parse_update_channel(c.value);
    if (c.channel) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *c.channel);
      // The name must lead back to the input: the string itself, or the object's only key.
      EXPECT_EQ(update_channel_name(*got), c.value.is_string() ? c.value.get<std::string>() : c.value.begin().key());
    } else {
      // Reading error() while a value is held is undefined, so the test has to stop here if
      // decoding succeeded.
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(DecodeHandshakeResponse, ReadsTheAnswerAndNamesTheFirstProblem) {
  const json range = {{"min", "1.0.0"}, {"max", "1.0.1"}};
  // Starts from a valid answer and applies the given changes, so that a failing row differs from a
  // good one in a single member. With {} the answer stays as it is.
  const auto answer = [&](json changes) {
    json value = {{"daemon_version", "1.0.1"}, {"supported_client_range", range}, {"session_token", "s"}};
    for (auto& [key, member] : changes.items()) {
      if (member.is_discarded()) value.erase(key);
      else value[key] = member;
    }
    return value;
  };
  // A discarded value marks a member to be removed. Null can't serve for that, because null
  // members are themselves a case: they must reach the decoder and count as absent.
  const json gone(json::value_t::discarded);
  const struct {
    const char* name;
    json value;
    const char* error;  // empty: decodes
  } cases[] = {
      {"minimal", answer({}), ""},
      {"beta without build id", answer({{"channel", "beta"}, {"extra", 1}}), ""},
      {"nulls count as absent", answer({{"channel", nullptr}, {"build_id", nullptr}}), ""},
      {"unknown channel", answer({{"channel", "gamma"}}), "unknown variant `gamma`, expected one of `alpha`, `beta`, `release`"},
      {"no session token", answer({{"session_token", gone}}), "missing field `session_token`"},
      {"no daemon version", answer({{"daemon_version", gone}}), "missing field `daemon_version`"},
      {"no range", answer({{"supported_client_range", gone}}), "missing field `supported_client_range`"},
      {"range without max", answer({{"supported_client_range", {{"min", "1.0.0"}}}}), "missing field `max`"},
      {"range without min", answer({{"supported_client_range", {{"max", "1.9.0"}}}}), "missing field `min`"},
      {"range not a record", answer({{"supported_client_range", "1.0"}}),
       "invalid type: string \"1.0\", expected struct VersionRange"},
      {"token a number", answer({{"session_token", 5}}), "invalid type: integer `5`, expected a string"},
      {"not a record", json::array(), "invalid type: sequence, expected struct HandshakeResponse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = decode_handshake_response(c.value);
    if (*c.error == '\0') {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->session_token, "s");
      EXPECT_EQ(got->supported_client_range.max, "1.0.1");
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error);
    }
  }
  // The table checks only the token and the range; this covers the two optional members when both
  // are present.
  const auto beta = decode_handshake_response(answer({{"channel", "beta"}, {"build_id", "1b5c7ab"}}));
  EXPECT_EQ(beta->channel, UpdateChannel::Beta);
  EXPECT_EQ(beta->build_id, "1b5c7ab");
}

// The build id goes out as an explicit null instead of being left out. The runtime is declared
// first so that it outlives the client handle and the service end.
TEST(HandshakeParams, GoOutWithTheBuildIdFirstAndNull) {
  testing::Runtime rt;
  auto [client, service] = testing::connected_pair(rt.io);
  // Started without waiting: run() would block this thread, which still has to read the request
  // and send the reply.
  auto call = rt.start(client.call("system.handshake", handshake_params()));
  EXPECT_EQ(service->read_frame(),
            R"({"jsonrpc":"2.0","id":1,"method":"system.handshake","params":{"build_id":null,"client_kind":"corvane-ui","client_version":"1.0.1"}})");
  // The reply repeats id 1 from the request. A null result is still a success, so the call's
  // outcome holds a value.
  service->send(R"({"jsonrpc":"2.0","id":1,"result":null})");
  EXPECT_TRUE(call.get());
}

// The bounds are put into the text as given, without being read as versions, so two question marks
// show as ?..=?.
TEST(IncompatibleText, ShowsTheClientVersionAndTheRange) {
  EXPECT_EQ(IpcError::incompatible("1.0.1", "?", "?").text(),
            "client version 1.0.1 is incompatible with daemon (supports ?..=?); restart Corvane to apply update");
}

}  // namespace
}  // namespace ipc_client

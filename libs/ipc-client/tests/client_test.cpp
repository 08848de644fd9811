/*
 * Runs the client against a scripted service at the other end of a connected pair, and tests the
 * pending table and the routing of inbound frames on their own. A typical case starts a call,
 * reads its frame on the service side and only then answers. Reading first proves that the request
 * was written and, where several calls wait, fixes which call has which id. Ids count from 1 on
 * each connection, which is why the prepared answers can carry fixed numbers. Outcomes are
 * compared as text, so results and errors go through the same check.
 */
#include "ipc_client/client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client_test_support.hpp"

namespace ipc_client {
namespace {

using nlohmann::json;
using testing::connected_pair;
using testing::LogCapture;
using testing::Runtime;
using testing::text_of;
using ::testing::ElementsAre;
using Level = platform::log::Level;

// The limit is the same whatever the method is called. The lambda holds its own copy, so it stays
// valid after this function returns.
ClientOptions quick_limit(std::chrono::milliseconds limit) {
  ClientOptions options;
  options.time_limit = [limit](std::string_view) { return limit; };
  return options;
}

TEST(IpcClientCall, NumbersRequestsFromOneAndSendsNullParams) {
  Runtime rt;
  auto [client, service] = connected_pair(rt.io);

  auto first = rt.start(client.call("system.version"));
  // When the caller gives no parameters, the member is still sent, as null.
  EXPECT_EQ(service->read_frame(), R"({"jsonrpc":"2.0","id":1,"method":"system.version","params":null})");
  service->send(R"({"jsonrpc":"2.0","id":1,"result":{"v":1}})");
  EXPECT_EQ(text_of(first.get()), R"({"v":1})");

  // Parameters that cannot be encoded fail the call but still use up its id.
  const auto bad = rt.run(client.call("m", json{{"text", "\xff"}}));
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().text(), ::testing::StartsWith("json: "));

  auto third = rt.start(client.call("preferences.set", json{{"b", 2}, {"a", 1}}));
  // Id 3 shows that the failed call used up 2, and that nothing was written for it, since this is
  // the next frame the service sees. The keys come out sorted because nlohmann::json keeps object
  // members in key order.
  EXPECT_EQ(service->read_frame(), R"({"jsonrpc":"2.0","id":3,"method":"preferences.set","params":{"a":1,"b":2}})");
  service->send(R"({"jsonrpc":"2.0","id":3,"result":null})");
  EXPECT_EQ(text_of(third.get()), "null");

  // A second connection starts again at 1.
  auto [other, other_service] = connected_pair(rt.io);
  auto again = rt.start(other.call("system.version"));
  EXPECT_EQ(other_service->read_frame(), R"({"jsonrpc":"2.0","id":1,"method":"system.version","params":null})");
  other_service->send(R"({"jsonrpc":"2.0","id":1,"result":true})");
  EXPECT_EQ(text_of(again.get()), "true");
}

TEST(IpcClientCall, MapsAnswersToResultsAndErrors) {
  // The data member of an error does not appear in the text, and an empty message still leaves the
  // space after the code, as in "5 ".
  const struct {
    const char* answer;
    const char* outcome;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"result":[1,"a"]})", R"([1,"a"])"},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: m","data":{"x":1}}})",
       "daemon returned error: -32601 Method not found: m"},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":5,"message":""}})", "daemon returned error: 5 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Each case needs a new connection, so that its request has id 1 like the prepared answer.
    Runtime rt;
    auto [client, service] = connected_pair(rt.io);
    auto call = rt.start(client.call("m"));
    service->read_frame();
    service->send(c.answer);
    EXPECT_EQ(text_of(call.get()), c.outcome);
  }
}

TEST(IpcClientCall, DecodesTheResultIntoTheCallersType) {
  Runtime rt;
  auto [client, service] = connected_pair(rt.io);
  // The decoder supplies only its own message; the "json: " in front of it, checked at the end, is
  // added by the client.
  const auto as_int = [](const json& v) -> std::expected<int, std::string> {
    if (!v.is_number_integer()) return std::unexpected("invalid type: " + describe_value(v) + ", expected i32");
    return v.get<int>();
  };
  auto good = rt.start(client.call_as("m", nullptr, as_int));
  service->read_frame();
  service->send(R"({"jsonrpc":"2.0","id":1,"result":41})");
  EXPECT_EQ(good.get().value(), 41);
  auto bad = rt.start(client.call_as("m", nullptr, as_int));
  service->read_frame();
  service->send(R"({"jsonrpc":"2.0","id":2,"result":"x"})");
  EXPECT_EQ(bad.get().error().text(), R"(json: invalid type: string "x", expected i32)");
}

TEST(IpcClientCall, TimesOutAndDropsTheLateAnswerWithAWarning) {
  // Declared first and so destroyed last, which keeps it in place for anything logged while the
  // client is torn down.
  LogCapture log;
  Runtime rt;
  auto [client, service] = connected_pair(rt.io, quick_limit(std::chrono::milliseconds(30)));

  auto late = rt.start(client.call("device.slow"));
  // The request is read but not answered yet. Left unread, it would be what the next read_frame
  // returns instead of the second request.
  service->read_frame();
  EXPECT_EQ(text_of(late.get()), "unexpected: call timed out");

  // The late answer finds nobody; the next call proves the reader has handled it.
  service->send(R"({"jsonrpc":"2.0","id":1,"result":1})");
  auto next = rt.start(client.call("system.version"));
  service->read_frame();
  service->send(R"({"jsonrpc":"2.0","id":2,"result":2})");
  EXPECT_EQ(text_of(next.get()), "2");

  // The first warning comes from the call giving up, the second from its answer arriving with
  // nobody left to take it.
  EXPECT_THAT(log.texts(Level::Warn),
              ElementsAre(R"(ipc: call timed out; a late response will be dropped method="device.slow" id=1)",
                          "ipc: discarding response nobody is waiting for (timed-out call?) id=1"));
  for (const auto& e : log.events()) EXPECT_EQ(e.target, "quillmoor_ipc_client");
  // A timeout ends only its own call, and the connection stays open.
  EXPECT_EQ(client.close_reason(), std::nullopt);
}

TEST(IpcClientCall, EachCallKeepsItsOwnTimeLimit) {
  // A later call with a shorter limit must not wait for the earlier call's longer one.
  ClientOptions options;
  options.time_limit = [](std::string_view method) {
    return method == "slow" ? std::chrono::milliseconds(60'000) : std::chrono::milliseconds(20);
  };
  Runtime rt;
  auto [client, service] = connected_pair(rt.io, options);
  auto slow = rt.start(client.call("slow"));
  service->read_frame();
  // Two rounds, because after the first quick deadline the watch is armed for the 60 s entry again
  // and has to be pulled forward a second time.
  for (int i = 0; i < 2; ++i) {
    auto quick = rt.start(client.call("quick"));
    service->read_frame();
    EXPECT_EQ(text_of(quick.get()), "unexpected: call timed out");
  }
  // The slow call was sent first and so has id 1; the quick ones took 2 and 3. It still gets its
  // answer after both of them have timed out.
  service->send(R"({"jsonrpc":"2.0","id":1,"result":"late but in time"})");
  EXPECT_EQ(text_of(slow.get()), R"("late but in time")");
}

TEST(IpcClientCall, MalformedAnswerFailsOnlyItsOwnCall) {
  LogCapture log;
  Runtime rt;
  auto [client, service] = connected_pair(rt.io);
  auto one = rt.start(client.call("a"));
  service->read_frame();
  auto two = rt.start(client.call("b"));
  service->read_frame();

  // The frame has neither result nor error, but its id is readable, so the call it belongs to
  // fails at once instead of waiting for its time limit.
  service->send(R"({"jsonrpc":"2.0","id":1})");
  // The text is the one used for a closed connection, although this connection stays up and goes
  // on to answer the second call.
  EXPECT_EQ(text_of(one.get()), "unexpected: daemon closed");
  service->send(R"({"jsonrpc":"2.0","id":2,"result":"fine"})");
  EXPECT_EQ(text_of(two.get()), R"("fine")");
  EXPECT_EQ(client.close_reason(), std::nullopt);
  EXPECT_THAT(log.texts(Level::Warn),
              ElementsAre("ipc: discarding malformed response frame id=1 error=\"JSON-RPC response carries "
                          "neither `result` nor `error`; exactly one is required\""));
}

// For example, 3 levels give [[[]]].
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(IpcClientCall, FrameNestedPastTheLimitFailsOnlyItsOwnCall) {
  // 128 levels in all (the frame's own object is the first) still pass; one more does not.
  const std::string deep = nested_arrays(100'000);
  LogCapture log;
  Runtime rt;
  auto [client, service] = connected_pair(rt.io);
  auto one = rt.start(client.call("a"));
  service->read_frame();
  auto two = rt.start(client.call("b"));
  service->read_frame();
  auto three = rt.start(client.call("c"));
  service->read_frame();

  // The nesting sits in the error's data while the id stays readable, so this frame can be tied to
  // the first call and fails it.
  service->send(R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"m","data":)" + deep + "}}");
  EXPECT_EQ(text_of(one.get()), "unexpected: daemon closed");
  // With the nesting in the id itself, the frame cannot be tied to a call. It is dropped as
  // unparseable, as is the notification after it, and calls 2 and 3 keep waiting.
  service->send(R"({"jsonrpc":"2.0","id":)" + deep + R"(,"result":1})");
  service->send(R"({"jsonrpc":"2.0","method":"devices.known.event","params":)" + deep + "}");
  // The frame's object takes one level, so 129 arrays make 130 and are refused, while the 127 sent
  // below make 128, the deepest that passes.
  service->send(R"({"jsonrpc":"2.0","id":2,"result":)" + nested_arrays(129) + "}");
  EXPECT_EQ(text_of(two.get()), "unexpected: daemon closed");
  service->send(R"({"jsonrpc":"2.0","id":3,"result":)" + nested_arrays(127) + "}");
  EXPECT_EQ(text_of(three.get()), nested_arrays(127));
  EXPECT_EQ(client.close_reason(), std::nullopt);
  EXPECT_THAT(log.texts(Level::Warn),
              ElementsAre("ipc: discarding malformed response frame id=1 error=\"recursion limit exceeded\"",
                          "ipc: discarding unparseable inbound frame error=\"recursion limit exceeded\"",
                          "ipc: discarding unparseable inbound frame error=\"recursion limit exceeded\"",
                          "ipc: discarding malformed response frame id=2 error=\"recursion limit exceeded\""));
}

TEST(IpcClientClose, FailsEveryWaitingCallWithTheReasonOfTheEnd) {
  // What was left unfinished decides the reason. A length of 10 followed by "abc" is 7 bytes
  // short, which gives an early eof; a header line without the blank line after it gives an EOF in
  // headers.
  const struct {
    const char* name;
    const char* last_bytes;  // written before the service hangs up
    const char* reason;
  } cases[] = {
      {"clean end at a frame boundary", "", "daemon closed"},
      {"frame without a length header", "X-Other: 1\r\n\r\n", "daemon connection failed: io: missing Content-Length"},
      {"body cut short", "Content-Length: 10\r\n\r\nabc", "daemon connection failed: io: early eof"},
      {"end inside the headers", "Content-Length: 10\r\n", "daemon connection failed: io: EOF in headers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime rt;
    auto [client, service] = connected_pair(rt.io);
    std::vector<std::future<std::expected<json, IpcError>>> waiting;
    // Several calls wait at once, to show that the failure reaches them all and not just the
    // oldest.
    for (int i = 0; i < 3; ++i) {
      waiting.push_back(rt.start(client.call("m")));
      service->read_frame();
    }
    service->send_raw(c.last_bytes);
    service->close();
    for (auto& call : waiting) EXPECT_EQ(text_of(call.get()), std::string("unexpected: ") + c.reason);
    // This has to return after a broken frame as well as after a clean end.
    rt.run(client.closed());
    EXPECT_EQ(client.close_reason(), c.reason);
    // Refused before anything is written.
    EXPECT_EQ(text_of(rt.run(client.call("m"))), std::string("unexpected: ") + c.reason);
  }
}

TEST(PendingTable, KeepsTheFirstCloseReasonForGood) {
  Runtime rt;
  IpcShared shared;
  auto a = register_pending(shared, 1);
  auto b = register_pending(shared, 2);
  ASSERT_TRUE(a && b);
  fail_all_pending(shared, "daemon closed");
  // The second reason must not replace the first. By now the table is empty, so it reaches no call
  // either.
  fail_all_pending(shared, "connection closed");
  EXPECT_EQ(closed_reason(shared), "daemon closed");
  EXPECT_TRUE(shared.close_signal.raised());
  // Nothing waits on these channels, so the outcome stays in them until try_receive takes it.
  for (auto* receiver : {&*a, &*b}) {
    auto got = receiver->try_receive();
    ASSERT_EQ(got.status, CallReceiver::Status::Value);
    EXPECT_EQ(got.outcome->error().text(), "unexpected: daemon closed");
  }
  // An id that was never used is refused too, with the first reason as the error text.
  EXPECT_EQ(register_pending(shared, 3).error().text(), "unexpected: daemon closed");
}

TEST(PendingTable, CompletesOnlyCallsThatStillWait) {
  IpcShared shared;
  const JsonRpcResponse answer{"2.0", RequestId{7}, json(1)};
  // Nothing is registered under 7 yet.
  EXPECT_FALSE(complete_pending(shared, 7, answer));
  EXPECT_FALSE(complete_pending(shared, -3, answer));
  {
    // The receiver is destroyed at the closing brace, but its sender stays in the table.
    // Completing the call below finds and removes that entry, yet returns false because nobody is
    // there to take the answer.
    auto gone = register_pending(shared, 7);
  }
  EXPECT_FALSE(complete_pending(shared, 7, answer));

  // The failed attempt removed the old entry, so 7 can be registered afresh.
  auto waiting = register_pending(shared, 7);
  EXPECT_TRUE(complete_pending(shared, 7, answer));
  EXPECT_EQ(waiting->try_receive().outcome->value(), answer);

  // Replacing an entry closes the earlier channel; cancelling closes the current one.
  auto first = register_pending(shared, 8);
  auto second = register_pending(shared, 8);
  EXPECT_EQ(first->try_receive().status, CallReceiver::Status::Closed);
  // TimedOut from try_receive means only that nothing has come yet; the channel is still open.
  EXPECT_EQ(second->try_receive().status, CallReceiver::Status::TimedOut);
  cancel_pending(shared, 8);
  // Cancelling an id that is not in the table does nothing.
  cancel_pending(shared, 99);
  EXPECT_EQ(second->try_receive().status, CallReceiver::Status::Closed);
}

TEST(IpcClientNotifications, ComeInArrivalOrderAndThenTheEnd) {
  Runtime rt;
  auto [client, service] = connected_pair(rt.io);
  service->send(R"({"jsonrpc":"2.0","method":"preferences.event","params":{"n":1},"subscription":"sub-1"})");
  service->send(R"({"jsonrpc":"2.0","method":"preferences.event","params":{"n":2},"subscription":5})");
  service->send(R"({"jsonrpc":"2.0","method":"devices.known.event","id":null})");
  service->close();
  // The connection is over before the first notification is taken, so those already queued must
  // survive the end and come out ahead of the error.
  rt.run(client.closed());

  std::vector<IpcNotification> got;
  for (int i = 0; i < 3; ++i) got.push_back(rt.run(client.next_notification()).value());
  // A subscription that is not a string, here 5, is left out while its notification is kept.
  // Missing params become null, and an id of null does not stop the third frame from being a
  // notification.
  EXPECT_THAT(got, ElementsAre(IpcNotification{"preferences.event", json{{"n", 1}}, "sub-1"},
                               IpcNotification{"preferences.event", json{{"n", 2}}, std::nullopt},
                               IpcNotification{"devices.known.event", nullptr, std::nullopt}));
  EXPECT_EQ(rt.run(client.next_notification()).error().text(), "unexpected: daemon closed");
}

TEST(ReaderTask, DiscardsWhatItCannotRouteWithOneWarningEach) {
  // An id of -3 is an integer, so its frame counts as a response that nobody waits for. 7.0, "7"
  // and true are not integers, and 9223372036854775808 is one more than a signed 64-bit integer
  // can hold, so those frames are not taken as responses. Frames without an id, or that are not
  // objects, are logged with id=null.
  const struct {
    std::string inbound;
    std::string warning;  // empty: a prefix check on the unparseable warning
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"result":1})", "ipc: discarding response nobody is waiting for (timed-out call?) id=7"},
      {R"({"jsonrpc":"2.0","id":-3,"result":1})", "ipc: discarding response nobody is waiting for (timed-out call?) id=-3"},
      {R"({"jsonrpc":"2.0","id":7.0,"result":1})",
       "ipc: discarding frame that is neither a response to our request nor a notification id=7.0"},
      {R"({"jsonrpc":"2.0","id":"7","result":1})",
       "ipc: discarding frame that is neither a response to our request nor a notification id=\"7\""},
      {R"({"jsonrpc":"2.0","id":true,"result":1})",
       "ipc: discarding frame that is neither a response to our request nor a notification id=true"},
      {R"({"jsonrpc":"2.0","id":9223372036854775808,"result":1})",
       "ipc: discarding frame that is neither a response to our request nor a notification id=9223372036854775808"},
      {R"({"jsonrpc":"2.0","id":null})",
       "ipc: discarding frame that is neither a response to our request nor a notification id=null"},
      {R"([1])", "ipc: discarding frame that is neither a response to our request nor a notification id=null"},
      {R"("s")", "ipc: discarding frame that is neither a response to our request nor a notification id=null"},
      {R"(5)", "ipc: discarding frame that is neither a response to our request nor a notification id=null"},
      {R"({})", "ipc: discarding frame that is neither a response to our request nor a notification id=null"},
      {R"({"jsonrpc":"2.0","id":7,"result":1,"error":{"code":1,"message":"m"}})",
       "ipc: discarding malformed response frame id=7 error=\"JSON-RPC response carries both `result` and "
       "`error`; exactly one is required\""},
      {R"({"method":"preferences.event"})", "ipc: discarding malformed notification error=\"missing field `jsonrpc`\""},
      {"", ""},
      {R"({"jsonrpc":"2.0","method":"x"} x)", ""},
      {"{not json", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inbound);
    LogCapture log;
    // New for each case and with no call registered, so even a well-formed response finds nobody
    // waiting.
    IpcShared shared;
    auto queue = std::make_shared<NotificationQueue>();
    NotificationSender sender(queue);
    // Called directly, without a connection or a runtime, so the warning has already been logged
    // when it returns.
    handle_inbound_text(c.inbound, shared, sender);
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, Level::Warn);
    EXPECT_EQ(events[0].target, "quillmoor_ipc_client");
    // What follows the prefix is the parser's own wording, which these cases leave open.
    if (c.warning.empty()) {
      EXPECT_THAT(events[0].text, ::testing::StartsWith("ipc: discarding unparseable inbound frame error=\""));
    } else {
      EXPECT_EQ(events[0].text, c.warning);
    }
    // A frame that is dropped must not end the connection.
    EXPECT_EQ(closed_reason(shared), std::nullopt);
  }
}

}  // namespace
}  // namespace ipc_client

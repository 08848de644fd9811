// The client against the service stand-in, over the Unix socket and over the WebSocket.
#include <dirent.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client_test_support.hpp"
#include "ipc_client/connect_daemon.hpp"
#include "ipc_client/loopback_listener.hpp"
#include "platform/discovery.hpp"
#include "service_sim.hpp"

namespace ipc_client {
namespace {

using nlohmann::json;
using testing::Runtime;
using testing::ServiceSim;

enum class Via { UnixSocket, WebSocket };

std::string name_of(Via via) { return via == Via::UnixSocket ? "UnixSocket" : "WebSocket"; }

// Leaves only the transport under test in the discovery record.
void steer(const ServiceSim& sim, Via via) {
  // The full record may stay: with both transports in it, the client takes the Unix socket first,
  // as the is_websocket() check of the handshake test shows.
  if (via == Via::UnixSocket) return;
  const auto record = platform::read_discovery_file(sim.discovery_path());
  // ASSERT_TRUE leaves the function with a bare return, so this helper has to return void.
  ASSERT_TRUE(record);
  sim.write_discovery({{"ws_url", *record->ws_url}, {"token", *record->token}, {"pipe_name", nullptr}, {"uds_path", nullptr}});
}

// Counts the names that don't start with a dot. For /proc/self/fd the count includes the
// descriptor opendir itself holds, which is there in each measurement and so cancels out when two
// are compared.
std::size_t entries_of(const char* folder) {
  std::size_t n = 0;
  DIR* dir = opendir(folder);
  while (dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
  closedir(dir);
  return n;
}

class AgainstTheStandIn : public ::testing::TestWithParam<Via> {};

TEST_P(AgainstTheStandIn, HandshakeGivesAConnectedClientWithItsSessionToken) {
  ServiceSim sim({"--channel", "beta", "--no-build-id"});
  steer(sim, GetParam());
  Runtime rt;
  // The client gets only the folders; it has to find the record and choose the transport from
  // them.
  auto client = rt.run(connect_daemon(rt.io, sim.env()));
  ASSERT_TRUE(client) << client.error();
  EXPECT_EQ(client->is_websocket(), GetParam() == Via::WebSocket);
  ASSERT_TRUE(client->session_token());
  EXPECT_FALSE(client->session_token()->empty());
  const auto version = rt.run(client->call("system.version"));
  ASSERT_TRUE(version) << version.error().text();
  EXPECT_EQ(version->at("daemon_version"), "1.0.1");
}

TEST_P(AgainstTheStandIn, RefusedVersionGivesTheIncompatibleText) {
  ServiceSim sim;
  steer(sim, GetParam());
  // Set before connecting, because the handshake is part of connect_daemon and its refusal comes
  // back as the connect error.
  sim.post("/handshake", {{"refuse", true}});
  Runtime rt;
  const auto client = rt.run(connect_daemon(rt.io, sim.env()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error(),
            "client version 1.0.1 is incompatible with daemon (supports ?..=?); restart Corvane to apply update");
}

TEST_P(AgainstTheStandIn, UnknownChannelFailsTheHandshake) {
  ServiceSim sim;
  steer(sim, GetParam());
  // A well-formed answer with a channel name outside the three the client knows: the whole connect
  // fails, with no default put in its place.
  sim.post("/handshake", {{"channel", "nightly"}});
  Runtime rt;
  const auto client = rt.run(connect_daemon(rt.io, sim.env()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error(), "json: unknown variant `nightly`, expected one of `alpha`, `beta`, `release`");
}

TEST_P(AgainstTheStandIn, KilledServiceFailsTheCallInFlight) {
  ServiceSim sim;
  steer(sim, GetParam());
  Runtime rt;
  auto client = rt.run(connect_daemon(rt.io, sim.env()));
  ASSERT_TRUE(client) << client.error();
  // Set after the handshake, so that only the later system.version call is left without an answer.
  sim.post("/faults", {{"method", "system.version"}, {"drop", true}});
  // start() hands back a future without waiting for the answer, which keeps this call open while
  // the next one runs.
  auto unanswered = rt.start(client->call("system.version"));
  // Answers come in order, so once this one is back the first request has arrived.
  ASSERT_TRUE(rt.run(client->call("devices.list")));
  // The process is reaped on return, so its end of the connection is closed before the future is
  // read.
  sim.kill_outright();
  EXPECT_EQ(testing::text_of(unanswered.get()), "unexpected: daemon closed");
  // A call made after the loss ends with the same text as the one that was waiting.
  EXPECT_EQ(testing::text_of(rt.run(client->call("system.version"))), "unexpected: daemon closed");
}

TEST_P(AgainstTheStandIn, SubscriptionNotificationsArriveInOrder) {
  ServiceSim sim;
  steer(sim, GetParam());
  Runtime rt;
  auto client = rt.run(connect_daemon(rt.io, sim.env()));
  ASSERT_TRUE(client) << client.error();
  const auto subscribed = rt.run(client->call("preferences.subscribe"));
  ASSERT_TRUE(subscribed) << subscribed.error().text();
  const std::string id = subscribed->at("subscription_id");

  // The current document follows every subscribe answer.
  const auto current = rt.run(client->next_notification());
  // This one has to be taken off first, or the loop below would read it where it expects n = 1.
  ASSERT_TRUE(current);
  EXPECT_EQ(current->method, "preferences.event");
  EXPECT_EQ(current->subscription, id);

  for (int n = 1; n <= 3; ++n) sim.post("/notify", {{"topic", "preferences.event"}, {"params", {{"n", n}}}});
  for (int n = 1; n <= 3; ++n) {
    const auto next = rt.run(client->next_notification());
    ASSERT_TRUE(next) << next.error().text();
    // Compares the method, the params and the subscription id at once; the test posts no id, so it
    // must have been added on the way.
    EXPECT_EQ(*next, (IpcNotification{"preferences.event", json{{"n", n}}, id}));
  }
}

TEST_P(AgainstTheStandIn, ConnectAndCloseCyclesLeaveNothingBehind) {
  ServiceSim sim;
  steer(sim, GetParam());
  // The test thread runs the runtime itself: once run() returns, every goodbye and every reader
  // task has finished.
  boost::asio::io_context io;
  // The coroutine reaches io and sim through this closure, so the closure is a named local that
  // outlives the run. Each client dies at the end of its loop pass, on the thread that runs io.
  const auto cycles = [&]() -> boost::asio::awaitable<int> {
    // Failures are counted because the ASSERT macros use a plain return, which a coroutine doesn't
    // allow.
    int failures = 0;
    for (int i = 0; i < 1000; ++i) {
      auto client = co_await connect_daemon(io, sim.env());
      failures += client ? 0 : 1;
    }
    co_return failures;
  };
  // One connection first, so that whatever the process sets up once is there before counting.
  const auto once = [&]() -> boost::asio::awaitable<bool> {
    auto client = co_await connect_daemon(io, sim.env());
    co_return client.has_value();
  };
  auto warm_up = boost::asio::co_spawn(io, once(), boost::asio::use_future);
  io.run();
  // A run() that has used up its work leaves the context stopped; without restart() the second
  // run() would return at once and failures.get() would wait forever.
  io.restart();
  ASSERT_TRUE(warm_up.get());
  // Taken after the warm-up with no client alive. A descriptor left by each cycle would show below
  // as fds + 1000.
  const std::size_t fds = entries_of("/proc/self/fd");
  const std::size_t threads = entries_of("/proc/self/task");
  auto failures = boost::asio::co_spawn(io, cycles(), boost::asio::use_future);
  io.run();
  EXPECT_EQ(failures.get(), 0);
  EXPECT_EQ(entries_of("/proc/self/fd"), fds);
  EXPECT_EQ(entries_of("/proc/self/task"), threads);
}

// The suffix makes the test names end in /UnixSocket or /WebSocket in place of an index.
INSTANTIATE_TEST_SUITE_P(Transports, AgainstTheStandIn, ::testing::Values(Via::UnixSocket, Via::WebSocket),
                         [](const auto& param_info) { return name_of(param_info.param); });

TEST(WebSocketAgainstTheStandIn, GoodbyeIsTakenWithinOneSecond) {
  testing::LogCapture log;
  ServiceSim sim;
  steer(sim, Via::WebSocket);
  Runtime rt;
  auto client = rt.run(connect_daemon(rt.io, sim.env()));
  ASSERT_TRUE(client) << client.error();
  // Proves that the session was counted, so that the zero below means it ended and not that it
  // never showed.
  ASSERT_EQ(sim.open_sessions(), 1u);

  const auto released = std::chrono::steady_clock::now();
  rt.release_inside(std::move(*client));
  // The stand-in lets a session go once the closing handshake is over.
  while (sim.open_sessions() != 0 && std::chrono::steady_clock::now() - released < std::chrono::seconds(1)) {
  }
  EXPECT_EQ(sim.open_sessions(), 0u);
  // A goodbye that runs out of time is logged at Debug level, so an empty list means that the
  // closing handshake was completed.
  EXPECT_THAT(log.texts(platform::log::Level::Debug), ::testing::IsEmpty());
}

TEST(UnixSocketAgainstTheStandIn, ListenerOfAnotherUserIsPassedOver) {
  ServiceSim sim;
  const auto record = platform::read_discovery_file(sim.discovery_path());
  ASSERT_TRUE(record);
  ClientOptions options;
  options.service_uid = ::geteuid() + 1;
  Runtime rt;
  // The endpoints are, in order, the Unix socket path, the pipe name, the WebSocket address and
  // the token.
  const auto alone = rt.run(IpcClient::connect(rt.io, {record->uds_path, std::nullopt, std::nullopt, std::nullopt}, options));
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().text(), "unexpected: no transport available in ClientEndpoints");
  // The WebSocket beside it is held by the same listener's user, so the token is not sent there either.
  const auto beside = rt.run(IpcClient::connect(rt.io, {record->uds_path, std::nullopt, record->ws_url, record->token}, options));
  ASSERT_FALSE(beside);
  EXPECT_EQ(beside.error().text(), "unexpected: refusing the service's WebSocket port " +
                                       std::to_string(loopback_endpoint(*record->ws_url)->port) +
                                       ": it is held by another user");
  // Without a socket to reach, the client goes to this user's WebSocket instead.
  const auto fallen = rt.run(IpcClient::connect(rt.io, {"/nowhere/s.sock", std::nullopt, record->ws_url, record->token}));
  // Default options here, under which a listener of this user is accepted.
  ASSERT_TRUE(fallen) << fallen.error().text();
  EXPECT_TRUE(fallen->is_websocket());
}

TEST(WebSocketAgainstTheStandIn, WrongTokenIsRefusedAtTheUpgrade) {
  ServiceSim sim;
  const auto record = platform::read_discovery_file(sim.discovery_path());
  ASSERT_TRUE(record);
  Runtime rt;
  // With no Unix socket given there is nothing else to try, so the refusal of the token is what
  // the caller sees.
  const auto client = rt.run(IpcClient::connect(rt.io, {std::nullopt, std::nullopt, record->ws_url, "not-it"}));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(), "unexpected: The WebSocket handshake was declined by the remote peer");
}

TEST(ConnectDaemon, WithoutADiscoveryRecordSaysSo) {
  ServiceSim sim;
  // Only the record goes; the folders stay, so the lookup runs as usual and finds no file.
  sim.control(boost::beast::http::verb::delete_, "/discovery");
  Runtime rt;
  const auto client = rt.run(connect_daemon(rt.io, sim.env()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error(), "the daemon has not written its discovery file");
}

}  // namespace
}  // namespace ipc_client

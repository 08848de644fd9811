/*
 * Checks the client's choice of transport, its vetting of WebSocket addresses and the way a
 * connection ends, against small listeners made by the tests. The listener checks run on kernel
 * tables written out by hand, so they need no second user; one test uses a real listener of
 * another user and is skipped where that can't be made. For the WebSocket cases a service thread
 * takes one connection and runs a script given by the test, with promises passing what it saw, and
 * when it may go on, between the two threads.
 */
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "client_test_support.hpp"
#include "ipc_client/client.hpp"
#include "ipc_client/loopback_listener.hpp"
#include "other_user_listener.hpp"
#include "scratch_dir.hpp"

namespace ipc_client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using testing::LogCapture;
using testing::Runtime;

// No token leaves the address as it is, while an empty one still adds "?token=". An address that
// already has a "?" gets "&", even with nothing behind it: "/a?" becomes "/a?&token=t". Encoding
// goes byte by byte in upper-case hex, so the two bytes C3 A9 become %C3%A9, and a space becomes
// %20, not "+".
TEST(AppendQueryParam, EncodesEveryByteButTheUnreservedOnes) {
  const struct {
    const char* address;
    std::optional<std::string> token;
    const char* result;
  } cases[] = {
      {"ws://127.0.0.1:1", std::nullopt, "ws://127.0.0.1:1"},
      {"ws://127.0.0.1:1", "", "ws://127.0.0.1:1?token="},
      {"ws://127.0.0.1:1/rpc?v=2", "t", "ws://127.0.0.1:1/rpc?v=2&token=t"},
      {"ws://127.0.0.1:1/a?", "t", "ws://127.0.0.1:1/a?&token=t"},
      {"ws://h", "AZaz09-._~", "ws://h?token=AZaz09-._~"},
      {"ws://h", "a b+c&d=e/f", "ws://h?token=a%20b%2Bc%26d%3De%2Ff"},
      {"ws://h", "!*'()", "ws://h?token=%21%2A%27%28%29"},
      {"ws://h", "\xC3\xA9\xE2\x82\xAC", "ws://h?token=%C3%A9%E2%82%AC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(append_query_param(c.address, c.token), c.result);
  }
}

TEST(IpcClientConnect, WithoutAUsableTransportSaysSo) {
  Runtime rt;
  // Nothing at all, a socket path that leads nowhere, and a pipe name with a token: a transport
  // that can't be used is passed over without an error of its own, so all three end in the same
  // text.
  const ClientEndpoints cases[] = {
      {},
      {"/nonexistent/quillmoor-corvaned.sock", std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "\\\\.\\pipe\\quillmoor-corvaned", std::nullopt, "t"},
  };
  for (const auto& endpoints : cases) {
    auto client = rt.run(IpcClient::connect(rt.io, endpoints));
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().text(), "unexpected: no transport available in ClientEndpoints");
  }
}

TEST(IpcClientConnect, ReportsAnUnusableWebSocketAddress) {
  Runtime rt;
  const struct {
    const char* url;
    const char* text;
  } cases[] = {
      {"http://127.0.0.1:1", "unexpected: URL error: URL scheme not supported"},
      {"ws:///service", "unexpected: URL error: no host name in the URL"},
      {"ws://127.0.0.1:1", "unexpected: refusing the service's WebSocket port 1: no listener of this user holds it"},
      {"ws://localhost:1", "unexpected: refusing the service's WebSocket address localhost: only a loopback address "
                           "is accepted"},
      {"ws://192.0.2.7:1", "unexpected: refusing the service's WebSocket address 192.0.2.7: only a loopback address "
                           "is accepted"},
      {"ws://[::ffff:127.0.0.1]:1", "unexpected: refusing the service's WebSocket address [::ffff:127.0.0.1]: only a "
                                    "loopback address is accepted"},
  };
  for (const auto& c : cases) {
    auto client = rt.run(IpcClient::connect(rt.io, {std::nullopt, std::nullopt, c.url, std::nullopt}));
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().text(), c.text);
  }
}

TEST(IpcClientConnect, SendsNoTokenToAListenerOfAnotherUser) {
  testing::OtherUserListener other;
  // Changing user needs a right that an ordinary test run lacks, so the test is skipped there, not
  // failed.
  if (!other.available()) GTEST_SKIP() << "cannot hold a listener as another user here (needs the super-user)";
  Runtime rt;
  const std::string url = "ws://127.0.0.1:" + std::to_string(other.port());
  auto client = rt.run(IpcClient::connect(rt.io, {std::nullopt, std::nullopt, url, "qcv1_secret"}));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(), "unexpected: refusing the service's WebSocket port " + std::to_string(other.port()) +
                                       ": it is held by another user");
  // Asks the listening process to try an accept, so a connection still waiting in its backlog
  // would count. was_reached() answers true when the pipes fail, so a broken helper can't pass for
  // "not reached".
  EXPECT_FALSE(other.was_reached());
}

TEST(LoopbackListener, ReadsTheListenersOfTheKernelsTables) {
  // The kernel prints the address as a 32-bit number in the machine's byte order, so on a
  // little-endian machine 0100007F is 127.0.0.1. The port is plain hex: 1F90 is 8080 and 0016 is
  // 22. State 0A is a listener and 01 an established connection, so row 2 is left out, and row 3
  // is skipped without ending the parse.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0 100 0\n"
      "   1: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 2 1 0 100 0\n"
      "   2: 0100007F:1F90 0100007F:D2A4 01 00000000:00000000 00:00000000 00000000  1001        0 3 1 0 100 0\n"
      "   3: garbage\n";
  // An IPv6 address is four such 32-bit words, each in the machine's byte order, so a last word of
  // 01000000 makes ::1. Port 1F91 is 8081.
  const std::string table6 =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
      "tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000000000000000000001000000:1F91 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000    65534        0 4 1 0 100 0\n";
  const auto v4 = parse_tcp_listeners(table, false);
  // Stops here on a wrong count, since the lines below index into the result.
  ASSERT_EQ(v4.size(), 2u);
  EXPECT_EQ(v4[0].address.to_string(), "127.0.0.1");
  EXPECT_EQ(v4[0].port, 8080);
  EXPECT_EQ(v4[0].uid, 1000u);
  EXPECT_EQ(v4[1].address.to_string(), "0.0.0.0");
  EXPECT_EQ(v4[1].port, 22);
  const auto v6 = parse_tcp_listeners(table6, true);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_EQ(v6[0].address.to_string(), "::1");
  EXPECT_EQ(v6[0].port, 8081);
  EXPECT_EQ(v6[0].uid, 65534u);
}

TEST(LoopbackListener, EveryListenerThatCouldTakeTheConnectionMustBeOurs) {
  // Takes the place of the kernel's folder: the check below reads its "tcp" and "tcp6" files.
  platform::testing::ScratchDir proc;
  const std::string header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  auto line = [](const char* local, const char* state, unsigned uid) {
    return std::string("   0: ") + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000 " +
           std::to_string(uid) + " 0 1 1 0 100 0\n";
  };
  const std::string any6 = "00000000000000000000000000000000";
  const struct {
    const char* label;
    std::string v4_table;
    std::string v6_table;
    const char* url;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"ours on the address", line("0100007F:1F90", "0A", 1000), "", "ws://127.0.0.1:8080", ""},
      {"ours on every address", line("00000000:1F90", "0A", 1000), "", "ws://127.0.0.1:8080", ""},
      {"another user's", line("0100007F:1F90", "0A", 1001), "", "ws://127.0.0.1:8080",
       "refusing the service's WebSocket port 8080: it is held by another user"},
      {"another user's on every address", line("0100007F:1F90", "0A", 1000) + line("00000000:1F90", "0A", 0), "",
       "ws://127.0.0.1:8080", "refusing the service's WebSocket port 8080: it is held by another user"},
      {"another user's on every IPv6 address, which takes IPv4 too", line("0100007F:1F90", "0A", 1000),
       line((any6 + ":1F90").c_str(), "0A", 1001), "ws://127.0.0.1:8080",
       "refusing the service's WebSocket port 8080: it is held by another user"},
      {"another user's on another loopback address", line("0200007F:1F90", "0A", 1001) + line("0100007F:1F90", "0A", 1000),
       "", "ws://127.0.0.1:8080", ""},
      {"only a connection, no listener", line("0100007F:1F90", "01", 1000), "", "ws://127.0.0.1:8080",
       "refusing the service's WebSocket port 8080: no listener of this user holds it"},
      {"nothing on the port", line("0100007F:1F91", "0A", 1000), "", "ws://127.0.0.1:8080",
       "refusing the service's WebSocket port 8080: no listener of this user holds it"},
      {"ours on IPv6 loopback", "", line("00000000000000000000000001000000:1F90", "0A", 1000), "ws://[::1]:8080", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform::testing::write_file(proc / "tcp", header + c.v4_table);
    // An IPv4 address is checked with both tables in place, and a table without rows still has its
    // header line.
    platform::testing::write_file(proc / "tcp6", header + c.v6_table);
    auto endpoint = loopback_endpoint(c.url);
    ASSERT_TRUE(endpoint) << endpoint.error();
    // 1000 is the user that counts as ours, whoever runs the test.
    auto checked = check_listener_owner(*endpoint, 1000, proc.path());
    EXPECT_EQ(checked ? std::string() : checked.error(), c.refusal);
  }
}

// A WebSocket service on 127.0.0.1 that accepts one connection and hands it to `serve`.
class WebSocketService {
 public:
  // Runs `serve` on the service's own thread, so what it shares with the test goes through
  // promises. Those must be declared before the service, whose destructor waits for the thread.
  template <class Serve>
  explicit WebSocketService(Serve serve)
      : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        thread_([this, serve] {
          tcp::socket socket(io_);
          // Blocks until a client connects, and the destructor joins this thread, so a test must
          // let a connection arrive.
          acceptor_.accept(socket);
          websocket::stream<tcp::socket> ws(std::move(socket));
          ws.set_option(websocket::stream_base::decorator([this](websocket::response_type&) {}));
          websocket::request_type request;
          beast::flat_buffer buffer;
          // The upgrade request is read by hand so that its target can be noted; accept(request)
          // then answers the request already read.
          beast::http::read(ws.next_layer(), buffer, request);
          target_.set_value(std::string(request.target()));
          ws.accept(request);
          // When `serve` returns, the stream is destroyed and the connection drops, so a script
          // that must keep it open has to go on reading.
          serve(ws);
        }) {}
  ~WebSocketService() { thread_.join(); }
  // The acceptor was bound to port 0, so the port the kernel picked is asked for here.
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  // Can be called once per service: a second get_future() on the same promise throws.
  std::future<std::string> target() { return target_.get_future(); }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::promise<std::string> target_;
  // Declared last, so that the context, acceptor and promise exist before the thread starts to use
  // them.
  std::thread thread_;
};

// What ended the service's read. empty_body tells something only together with close_frame, since
// the reason is also blank when no close frame came.
struct CloseSeen {
  bool close_frame = false;
  bool empty_body = false;
};

CloseSeen read_until_closed(websocket::stream<tcp::socket>& ws) {
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  // A single read: a close frame gives error::closed, and Beast answers it within this call. A
  // dropped connection gives another error, and a data message gives none, so both leave
  // close_frame false.
  ws.read(buffer, ec);
  return {ec == websocket::error::closed, ws.reason().code == websocket::close_code::none && ws.reason().reason.empty()};
}

TEST(WebSocketGoodbye, SendsAnEmptyCloseFrameWhenReleasedOnTheRuntime) {
  LogCapture log;
  std::promise<CloseSeen> seen;
  WebSocketService service([&](auto& ws) { seen.set_value(read_until_closed(ws)); });
  Runtime rt;
  // The socket path leads nowhere, so the client falls back to the WebSocket, and the address
  // brings a query of its own to which the token is added.
  auto client = rt.run(IpcClient::connect(rt.io, {"/nonexistent/x.sock", std::nullopt, service.url() + "/rpc?v=1", "a b"}));
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_TRUE(client->is_websocket());
  EXPECT_EQ(service.target().get(), "/rpc?v=1&token=a%20b");

  // Releases the client inside the runtime, the case in which a goodbye is sent.
  rt.release_inside(std::move(*client));
  const auto close = seen.get_future().get();
  EXPECT_TRUE(close.close_frame);
  EXPECT_TRUE(close.empty_body);
  EXPECT_TRUE(log.events().empty());
}

TEST(WebSocketGoodbye, NoneWhenReleasedOutsideTheRuntime) {
  LogCapture log;
  std::promise<CloseSeen> seen;
  WebSocketService service([&](auto& ws) { seen.set_value(read_until_closed(ws)); });
  Runtime rt;
  auto client = rt.run(IpcClient::connect(rt.io, {std::nullopt, std::nullopt, service.url(), std::nullopt}));
  ASSERT_TRUE(client) << client.error().text();
  // An address without a path asks for "/", and without a token no query is added.
  EXPECT_EQ(service.target().get(), "/");
  { IpcClient gone = std::move(*client); }
  // The service's read still ends, but by the connection going away and not by a close frame.
  EXPECT_FALSE(seen.get_future().get().close_frame);
  EXPECT_TRUE(log.events().empty());
}

TEST(WebSocketGoodbye, GivesUpAfterItsLimitWhenTheServiceDoesNotAnswer) {
  LogCapture log;
  std::promise<void> goodbye_over;
  std::promise<bool> dropped;
  WebSocketService service([&](auto& ws) {
    // Beast answers a close frame only while reading, so holding back the read leaves the client's
    // goodbye unanswered until its limit has passed.
    goodbye_over.get_future().wait();
    // The connection was pulled: whatever arrived, the stream ends.
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    while (!ec) ws.read(buffer, ec);
    // Reached only once a read has failed. If the client had kept the connection open, the loop
    // would block and the test would wait on the future.
    dropped.set_value(true);
  });
  Runtime rt;
  ClientOptions options;
  // Short, to keep the test quick; the client has to wait this long before it gives up.
  options.goodbye_limit = std::chrono::milliseconds(50);
  auto client = rt.run(IpcClient::connect(rt.io, {std::nullopt, std::nullopt, service.url(), std::nullopt}, options));
  ASSERT_TRUE(client) << client.error().text();
  rt.release_inside(std::move(*client));
  EXPECT_TRUE(log.wait_for("ipc: the daemon didn't take the goodbye in time; closing without it"));
  // Set only after the log line was seen; any sooner and the service could read and answer the
  // goodbye in time.
  goodbye_over.set_value();
  EXPECT_TRUE(dropped.get_future().get());
  const auto events = log.events();
  // Exactly one event: giving up is noted once, at Debug level, with no second message about the
  // connection.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, platform::log::Level::Debug);
  EXPECT_EQ(events[0].target, "quillmoor_ipc_client");
}

TEST(IpcClientConnect, GivesUpOnAListenerThatNeverAnswersTheUpgrade) {
  // This context is never run. The kernel completes the TCP connection by itself, so the client
  // connects and then waits for an upgrade answer that doesn't come.
  asio::io_context io;
  // Connections queue in the backlog and are never accepted or answered.
  tcp::acceptor silent(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  Runtime rt;
  ClientOptions options;
  // Bounds the opening of the WebSocket; without a limit the connect would wait here for good. The
  // listener belongs to this process, so the owner check lets it through.
  options.websocket_open_limit = std::chrono::milliseconds(100);
  const std::string url = "ws://127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  auto client = rt.run(IpcClient::connect(rt.io, {std::nullopt, std::nullopt, url, "t"}, options));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(), "unexpected: The socket was closed due to a timeout");
}

TEST(WebSocketInbound, TakesTextAndUtf8BinaryAndEndsOnCloseOrBadBytes) {
  const struct {
    const char* name;
    std::function<void(websocket::stream<tcp::socket>&)> last;  // after one good text message
    const char* reason;
  } cases[] = {
      {"close message",
       [](auto& ws) { ws.close(websocket::close_code::normal); },
       "daemon closed"},
      {"binary that is not UTF-8",
       [](auto& ws) {
         ws.binary(true);
         // The byte FF can't begin a UTF-8 sequence, which is why the error names one byte at
         // index 0.
         ws.write(asio::buffer(std::string("\xff\xfe")));
       },
       "daemon connection failed: unexpected: invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<void> sent;
    WebSocketService service([&](auto& ws) {
      // The ping must not surface as a notification: the first one the test reads has to be
      // devices.event.
      ws.ping({});
      ws.binary(true);
      // Sent as a binary message, yet taken like text because its bytes are valid UTF-8.
      ws.write(asio::buffer(std::string(R"({"jsonrpc":"2.0","method":"devices.event","params":[1]})")));
      c.last(ws);
      // Set after the ending was written too. In the close case, close() returns only once the
      // closing handshake is over, so the client has seen the end before the test reads anything.
      sent.set_value();
      beast::flat_buffer buffer;
      boost::system::error_code ec;
      while (!ec) ws.read(buffer, ec);
    });
    Runtime rt;
    auto client = rt.run(IpcClient::connect(rt.io, {std::nullopt, std::nullopt, service.url(), std::nullopt}));
    ASSERT_TRUE(client) << client.error().text();
    sent.get_future().wait();
    // The message that came before the end is still delivered, and only the next read reports the
    // end.
    const auto first = rt.run(client->next_notification());
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(first->params, nlohmann::json::array({1}));
    const auto end = rt.run(client->next_notification());
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().text(), std::string("unexpected: ") + c.reason);
    { IpcClient gone = std::move(*client); }
  }
}

TEST(PipeRelease, StopsTheReaderAndWritesNothing) {
  LogCapture log;
  Runtime rt;
  auto pair = testing::connected_pair(rt.io);
  { IpcClient gone = std::move(pair.client); }
  // Checked right after the client is released outside the runtime: the service's end must already
  // be over, with nothing logged.
  EXPECT_TRUE(pair.service->at_end());
  EXPECT_TRUE(log.events().empty());
}

}  // namespace
}  // namespace ipc_client

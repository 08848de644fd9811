/*
 * Tests how a program keeps to one running instance: the first claim on an endpoint gets the
 * listening socket, a claim made while it is held comes back empty, and the later start sends its
 * arguments and working directory over that socket. Both ends check the other's user id, and the
 * sender waits for an acknowledgement. The fixture gives each of its tests a fresh directory, and
 * accept_one plays the running instance on a second thread.
 */
#include "shell/plugins/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace shell::plugins {
namespace {

namespace fs = std::filesystem;

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-instance-XXXXXX";
    dir_ = mkdtemp(pattern);
    endpoint_ = InstanceEndpoint::in(dir_.string(), "corvane");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Accepts one connection on the primary's socket and reads it as `uid` would.
  static std::expected<Launch, std::string> accept_one(const PrimaryInstance& primary, uid_t uid) {
    // accept is repeated until it yields a descriptor, so a listener with nobody waiting yet is no
    // failure.
    int connection = -1;
    while (connection < 0) connection = ::accept(primary.listen_fd(), nullptr, nullptr);
    // Passing a uid other than the real one makes this process's own connection look like another
    // user's.
    auto launch = receive_launch(connection, uid);
    ::close(connection);
    return launch;
  }

  fs::path dir_;
  InstanceEndpoint endpoint_;
};

TEST(LaunchMessage, RoundTripsAndRejectsMalformedHandOvers) {
  Launch launch{{"/usr/bin/corvane", "quillmoor-corvane://auth/callback?code=1", "ünï \"q\""},
                "/home/ada"};
  auto text = encode_launch(launch);
  EXPECT_EQ(text,
            "{\"args\":[\"/usr/bin/corvane\",\"quillmoor-corvane://auth/callback?code=1\","
            "\"\xC3\xBCn\xC3\xAF \\\"q\\\"\"],\"cwd\":\"/home/ada\"}\n");
  EXPECT_EQ(decode_launch(text), launch);

  struct Case {
    std::string_view text, error;
  };
  // Empty text and an array fail alike, as neither is an object. An empty argument list passes its
  // own check: that case fails on the missing directory.
  for (auto [text_in, error] : std::initializer_list<Case>{
           {"", "hand-over is not a JSON object"},
           {"[]", "hand-over is not a JSON object"},
           {R"({"cwd":"/"})", "hand-over has no argument list"},
           {R"({"args":"x","cwd":"/"})", "hand-over has no argument list"},
           {R"({"args":[]})", "hand-over has no working directory"},
           {R"({"args":[1],"cwd":"/"})", "hand-over argument is not a text"},
       }) {
    auto decoded = decode_launch(text_in);
    ASSERT_FALSE(decoded) << text_in;
    EXPECT_EQ(decoded.error(), error) << text_in;
  }
}

TEST_F(SingleInstance, TheSecondClaimFindsTheFirstAndHandsItsLaunchOver) {
  auto first = claim_instance(endpoint_);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->has_value());

  // flock belongs to the open file, so a second claim in this process is refused like another
  // process's would be.
  auto second = claim_instance(endpoint_);
  // Being second is no error: the expected holds a value, and the optional inside it is empty.
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->has_value());

  Launch launch{{"corvane", "--flag"}, "/work"};
  std::expected<Launch, std::string> received = std::unexpected("nothing");
  // hand_off_launch waits for the acknowledgement, so the receiving side needs a thread of its
  // own. `received` is read only after the join.
  std::thread primary([&] { received = accept_one(**first, ::getuid()); });
  auto handed = hand_off_launch(endpoint_, launch, ::getuid(), std::chrono::seconds(2));
  primary.join();
  ASSERT_TRUE(handed) << handed.error();
  ASSERT_TRUE(received) << received.error();
  EXPECT_EQ(*received, launch);
}

TEST_F(SingleInstance, APeerOfAnotherUserIsRefusedAndTheLaunchNotAcknowledged) {
  auto first = claim_instance(endpoint_);
  ASSERT_TRUE(first && first->has_value());
  std::expected<Launch, std::string> received = std::unexpected("nothing");
  std::thread primary([&] { received = accept_one(**first, ::getuid() + 1); });
  auto handed = hand_off_launch(endpoint_, {{"corvane"}, "/"}, ::getuid(), std::chrono::seconds(2));
  primary.join();
  ASSERT_FALSE(received);
  EXPECT_EQ(received.error(), "peer belongs to another user");
  ASSERT_FALSE(handed);
  EXPECT_EQ(handed.error(), "the running instance did not take the hand-over");

  // The sender checks the listener's owner as well.
  auto refused = hand_off_launch(endpoint_, {{"corvane"}, "/"}, ::getuid() + 1,
                                 std::chrono::milliseconds(0));
  // Nobody accepts this connection; the check of the listener's owner fails before an answer is
  // needed.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "peer belongs to another user");
}

TEST_F(SingleInstance, AStaleSocketIsReplacedAndReleasedOnExit) {
  { std::ofstream(endpoint_.socket_path) << "left behind"; }
  {
    // Lives until the inner block closes; destroying the claim is what removes the socket file.
    auto first = claim_instance(endpoint_);
    ASSERT_TRUE(first && first->has_value()) << (first ? "" : first.error());
    EXPECT_EQ(fs::status(endpoint_.socket_path).type(), fs::file_type::socket);
    EXPECT_EQ(fs::status(endpoint_.socket_path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_FALSE(fs::exists(endpoint_.socket_path));
  // Succeeds only if the lock was given up along with the socket.
  auto again = claim_instance(endpoint_);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->has_value());
}

TEST_F(SingleInstance, HandingOverWithNobodyListeningFailsAfterItsPatience) {
  // No claim was made, so there is no socket to connect to, and zero patience leaves no time for
  // one to appear.
  auto handed = hand_off_launch(endpoint_, {{"corvane"}, "/"}, ::getuid(),
                                std::chrono::milliseconds(0));
  ASSERT_FALSE(handed);
  EXPECT_TRUE(handed.error().starts_with("cannot reach the running instance: ")) << handed.error();
}

}  // namespace
}  // namespace shell::plugins

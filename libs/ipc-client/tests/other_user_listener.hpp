#pragma once
// A TCP listener on 127.0.0.1 held by another user (nobody, 65534), as a local attacker who
// took over the service's port would hold it. Needs the super-user's right to change user;
// `available()` says whether it could be made.

#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace ipc_client::testing {

class OtherUserListener {
 public:
  OtherUserListener() {
    int ready[2];
    int asked[2];
    if (::pipe(ready) != 0 || ::pipe(asked) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(asked[1]);
      serve(ready[1], asked[0]);
    }
    ::close(ready[1]);
    ::close(asked[0]);
    ask_ = asked[1];
    answer_ = ready[0];
    std::uint16_t port = 0;
    if (child_ > 0 && ::read(answer_, &port, sizeof port) == static_cast<ssize_t>(sizeof port)) port_ = port;
  }
  ~OtherUserListener() {
    if (ask_ >= 0) ::close(ask_);
    if (answer_ >= 0) ::close(answer_);
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
  }
  OtherUserListener(const OtherUserListener&) = delete;
  OtherUserListener& operator=(const OtherUserListener&) = delete;

  bool available() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  // Whether anyone has connected to it so far.
  bool was_reached() {
    const char ask = 'c';
    char reached = 0;
    if (::write(ask_, &ask, 1) != 1 || ::read(answer_, &reached, 1) != 1) return true;
    return reached == 'y';
  }

 private:
  [[noreturn]] static void serve(int ready, int asked) {
    std::uint16_t port = 0;
    int listener = -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The kernel's tables name the user who made the socket, so it is made after the change.
    if (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
        ::setresuid(65534, 65534, 65534) == 0 &&
        (listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) >= 0 &&
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 8) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port = ntohs(address.sin_port);
    (void)!::write(ready, &port, sizeof port);
    char ask;
    while (::read(asked, &ask, 1) == 1) {
      const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
      const char reached = accepted >= 0 ? 'y' : 'n';
      (void)!::write(ready, &reached, 1);
    }
    ::_exit(0);
  }

  pid_t child_ = -1;
  int ask_ = -1;
  int answer_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace ipc_client::testing

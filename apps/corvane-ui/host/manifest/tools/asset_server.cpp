// Serves the embedded user interface over plain HTTP on 127.0.0.1, answering each request
// exactly as the shell's custom scheme does (same provider, same policy header), so that a
// browser test can load the real build. Test use only.
// Usage: manifest-asset-server [port]   (0 or nothing: any free port)
// Prints "listening on http://127.0.0.1:<port>/" once it accepts connections.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "manifest/embedded.hpp"
#include "manifest/request.hpp"

namespace {

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void answer(int fd, const manifest::GeneratedContext& context) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t method_end = request.find(' ');
  std::size_t target_end = request.find(' ', method_end + 1);
  if (method_end == std::string::npos || target_end == std::string::npos) return;
  std::string method = request.substr(0, method_end);
  std::string target = request.substr(method_end + 1, target_end - method_end - 1);

  std::string head;
  std::string body;
  if (method != "GET" && method != "HEAD") {
    body = "method not allowed\n";
    head = "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain\r\n";
  } else if (auto served = manifest::serve_asset(*context.assets, context.config.csp, target,
                                                 manifest::system_nonce_source())) {
    body = std::move(served->body);
    head = "HTTP/1.1 200 OK\r\nContent-Type: " + served->mime_type + "\r\n";
    if (served->csp) head += "Content-Security-Policy: " + *served->csp + "\r\n";
  } else {
    body = served.error() + "\n";
    head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
  }
  head += "Content-Length: " + std::to_string(body.size()) +
          "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  if (send_all(fd, head) && method != "HEAD") send_all(fd, body);
}

}  // namespace

int main(int argc, char** argv) {
  int port = argc > 1 ? std::atoi(argv[1]) : 0;
  manifest::GeneratedContext context = manifest::embedded::build_context();

  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0) {
    std::perror("manifest-asset-server: cannot listen");
    return 1;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::printf("listening on http://127.0.0.1:%u/\n", static_cast<unsigned>(ntohs(address.sin_port)));
  std::fflush(stdout);

  for (;;) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // One thread per connection: a browser may open sockets it never sends on.
    std::thread([fd, &context] {
      answer(fd, context);
      ::close(fd);
    }).detach();
  }
}

/*
 * Makes one process per endpoint the primary and passes later launches to it. claim_instance takes
 * a file lock and then listens on a Unix socket; a process that finds the lock held connects
 * there, sends its launch as one line and exits once "ok" comes back. The primary accepts on the
 * GLib main loop, reads each connection on a thread of its own and posts the launch to the main
 * thread for the handler. Both ends check that the other runs as the same user before any launch
 * data passes.
 */
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "shell/app.hpp"
#include "shell/plugins/single_instance.hpp"

namespace shell::plugins {
namespace {

constexpr std::string_view kTarget = "shell::single_instance";

// Reads errno as the last failed call left it, so call it straight after that call.
std::string os_error(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

std::expected<sockaddr_un, std::string> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path has to hold the terminating zero too, hence >=: with Linux's 108 bytes the longest
  // path that fits is 107.
  if (path.size() >= sizeof address.sun_path)
    return std::unexpected("socket path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// The kernel supplies these credentials, not the peer, so a process cannot claim another user's
// id.
std::expected<void, std::string> check_peer(int fd, uid_t expected_uid) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
    return std::unexpected(os_error("cannot read the peer's credentials"));
  if (peer.uid != expected_uid) return std::unexpected("peer belongs to another user");
  return {};
}

// The limit holds for each recv or send, not for the whole exchange. When it passes, the call
// fails with EAGAIN, which read_line and write_all report as a failure.
void set_timeout(int fd, std::chrono::milliseconds limit) {
  // Whole seconds and the rest in microseconds: 2500 ms becomes 2 s and 500000 us.
  timeval tv{static_cast<time_t>(limit.count() / 1000),
             static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL makes
    // a closed peer show as EPIPE; without it SIGPIPE could end the process.
    auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads up to a newline (kept out of the answer) or the end of the stream.
std::expected<std::string, std::string> read_line(int fd, std::size_t limit) {
  std::string line;
  char buffer[4096];
  while (true) {
    auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error("cannot read the hand-over"));
    // A peer that closes without writing gives an empty line, not an error; callers have to check
    // the content.
    if (n == 0) return line;
    line.append(buffer, static_cast<std::size_t>(n));
    if (auto nl = line.find('\n'); nl != std::string::npos) return line.substr(0, nl);
    // Tested only after a chunk without a newline, so the text held never exceeds the limit by
    // more than one buffer.
    if (line.size() > limit) return std::unexpected("hand-over is too long");
  }
}

// Closes its descriptor at the end of the scope; -1 means none. To pass the descriptor on, swap -1
// in with std::exchange, or it is closed under its new owner.
struct Fd {
  int fd = -1;
  explicit Fd(int descriptor = -1) : fd(descriptor) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

InstanceEndpoint InstanceEndpoint::in(std::string_view dir, std::string_view id) {
  std::string base = std::string(dir) + "/" + std::string(id);
  return {base + ".lock", base + ".sock"};
}

PrimaryInstance::PrimaryInstance(int lock_fd, int listen_fd, std::string socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

// The source is left with -1 in both fields, so its destructor neither closes the descriptors nor
// unlinks the socket file still in use.
PrimaryInstance::PrimaryInstance(PrimaryInstance&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      socket_path_(std::move(other.socket_path_)) {}

// The socket file goes before the lock is released. Once the lock is free another process may bind
// the same path, and a later unlink would remove that process's socket.
PrimaryInstance::~PrimaryInstance() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

// An empty optional means another process holds the lock, which is not an error; the caller then
// hands its launch over.
std::expected<std::optional<PrimaryInstance>, std::string> claim_instance(
    const InstanceEndpoint& endpoint) {
  Fd lock{::open(endpoint.lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
  if (lock.fd < 0) return std::unexpected(os_error("cannot open " + endpoint.lock_path));
  // LOCK_NB returns at once instead of waiting for the holder. The kernel drops the lock with its
  // last descriptor, even after a crash, so a lock file left on disk does not block the next
  // start.
  if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<PrimaryInstance>{};
    return std::unexpected(os_error("cannot lock " + endpoint.lock_path));
  }
  auto address = socket_address(endpoint.socket_path);
  if (!address) return std::unexpected(address.error());
  Fd listener{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (listener.fd < 0) return std::unexpected(os_error("cannot create a socket"));
  // Holding the lock makes any socket left at the path a stale one of a process now gone.
  ::unlink(endpoint.socket_path.c_str());
  if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0)
    return std::unexpected(os_error("cannot bind " + endpoint.socket_path));
  ::chmod(endpoint.socket_path.c_str(), 0600);
  if (::listen(listener.fd, 8) != 0)
    return std::unexpected(os_error("cannot listen on " + endpoint.socket_path));
  std::optional<PrimaryInstance> primary;
  // Both descriptors change owner here; on the earlier returns Fd closes them, which also releases
  // the lock.
  primary.emplace(std::exchange(lock.fd, -1), std::exchange(listener.fd, -1),
                  endpoint.socket_path);
  return primary;
}

std::expected<void, std::string> hand_off_launch(const InstanceEndpoint& endpoint,
                                                 const Launch& launch, uid_t expected_uid,
                                                 std::chrono::milliseconds patience) {
  auto address = socket_address(endpoint.socket_path);
  if (!address) return std::unexpected(address.error());
  auto deadline = std::chrono::steady_clock::now() + patience;
  Fd connection;
  while (true) {
    connection.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection.fd < 0) return std::unexpected(os_error("cannot create a socket"));
    if (::connect(connection.fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) == 0)
      break;
    // The primary takes its lock before its socket exists and listens only after binding, so a
    // launch in between meets ENOENT or ECONNREFUSED. Those two are retried every 50 ms until the
    // deadline; other errors end the attempt.
    if ((errno != ENOENT && errno != ECONNREFUSED) || std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(os_error("cannot reach the running instance"));
    ::close(std::exchange(connection.fd, -1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Comes before the send, so arguments and working directory do not reach another user's process.
  if (auto peer = check_peer(connection.fd, expected_uid); !peer) return peer;
  set_timeout(connection.fd, std::chrono::seconds(5));
  // A refusing instance closes without an answer (or resets the connection), possibly before
  // the whole message is through.
  constexpr std::string_view kNotTaken = "the running instance did not take the hand-over";
  if (!write_all(connection.fd, encode_launch(launch))) {
    if (errno == EPIPE || errno == ECONNRESET) return std::unexpected(std::string(kNotTaken));
    return std::unexpected(os_error("cannot send the hand-over"));
  }
  ::shutdown(connection.fd, SHUT_WR);
  auto ack = read_line(connection.fd, 16);
  if (!ack || *ack != "ok") return std::unexpected(std::string(kNotTaken));
  return {};
}

std::expected<Launch, std::string> receive_launch(int connection_fd, uid_t expected_uid) {
  if (auto peer = check_peer(connection_fd, expected_uid); !peer) return std::unexpected(peer.error());
  auto line = read_line(connection_fd, kMaxLaunchBytes);
  if (!line) return std::unexpected(line.error());
  auto launch = decode_launch(*line);
  // Sent only for a launch that decoded; on a refusal the caller closes the connection and the
  // sender reads an empty answer.
  if (launch) write_all(connection_fd, "ok\n");
  return launch;
}

SingleInstancePlugin::SingleInstancePlugin(InstanceEndpoint endpoint, Launch self,
                                           SecondLaunchHandler on_second)
    : endpoint_(std::move(endpoint)), self_(std::move(self)), on_second_(std::move(on_second)) {}

SingleInstancePlugin::~SingleInstancePlugin() {
  // Removing the source also runs its destroy function, which frees the Context.
  if (source_) g_source_remove(source_);
}

std::expected<void, std::string> SingleInstancePlugin::initialize(App& app) {
  auto claimed = claim_instance(endpoint_);
  if (!claimed) return std::unexpected(claimed.error());
  if (!*claimed) {
    auto handed = hand_off_launch(endpoint_, self_, ::getuid(), std::chrono::seconds(5));
    if (!handed)
      return std::unexpected("could not hand the launch to the running instance: " +
                             handed.error());
    // The launch has been delivered, so this process ends with success; primary_ stays empty and
    // nothing is watched.
    app.exit(0);
    return {};
  }
  primary_.emplace(std::move(**claimed));
  struct Context {
    SingleInstancePlugin* plugin;
    App* app;
  };
  source_ = g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, primary_->listen_fd(), G_IO_IN,
      [](gint fd, GIOCondition, gpointer data) -> gboolean {
        auto* context = static_cast<Context*>(data);
        // On Linux the accepted socket does not inherit the listener's non-blocking mode, so its
        // reads block and the timeout applies. If accept fails, the source stays for the next
        // connection.
        int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return G_SOURCE_CONTINUE;
        // A slow or silent peer must not hold up the windows: read on a thread of its own.
        App* owner = context->app;
        SingleInstancePlugin* plugin = context->plugin;
        std::thread([owner, plugin, connection] {
          set_timeout(connection, std::chrono::seconds(2));
          auto launch = receive_launch(connection, ::getuid());
          ::close(connection);
          if (!launch) {
            platform::log::warn(kTarget, "refused a second launch", {{"error", launch.error()}});
            return;
          }
          // The handler must run on the main thread, not on this reading thread.
          owner->main_thread().post([owner, plugin, launch = std::move(*launch)] {
            if (plugin->on_second_) plugin->on_second_(*owner, launch);
          });
        }).detach();
        return G_SOURCE_CONTINUE;
      },
      new Context{this, &app}, [](gpointer data) { delete static_cast<Context*>(data); });
  return {};
}

}  // namespace shell::plugins

#pragma once
// The crash-report client: events enter the outbox only past the consent gate and the scrubber,
// and one sender thread delivers them, asking for consent again before each send.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host_crash/outbox.hpp"
#include "platform/crash_endpoint.hpp"
#include "platform/crash_event.hpp"
#include "platform/paths.hpp"

namespace host_crash {

// The build's version, each event's release unless it names its own.
extern const std::string_view kRelease;

// The HTTP status of one delivery attempt, or none when no answer came.
using Transport = std::function<std::optional<long>(const platform::crash::Endpoint&, const std::string& body)>;

enum class Delivery { Delivered, Retry, Refused };

// 2xx delivered; 429, 5xx and no answer worth another try later; any other status refused.
Delivery classify(std::optional<long> status);

struct ClientOptions {
  platform::UserPaths paths;
  std::string install_id;  // the hyphenated text
  std::optional<platform::crash::Endpoint> endpoint;  // none: the client is disabled
  Transport transport;
  std::chrono::milliseconds retry_after{std::chrono::seconds(60)};
  std::chrono::milliseconds flush_limit{std::chrono::seconds(2)};
  // The "os" context's source.
  std::filesystem::path os_release = "/etc/os-release";
};

// Text the client adds to an event (names of threads, the system's name): redacted like log
// lines, then user names in home-folder paths replaced.
std::string client_text(std::string_view text);

// "name" and "version" from an os-release file's NAME and VERSION_ID, redacted like log lines.
std::map<std::string, std::string> os_context(std::string_view os_release);

class Client {
 public:
  explicit Client(ClientOptions options);
  // Flushes: waits at most `flush_limit` for the sender's last pass.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool enabled() const;
  // Fills the event's id, time, release and "os" context, passes it through the consent gate
  // and the scrubber, and keeps it for the sender. Never fails; says nothing of the event.
  void capture(platform::crash::Event event);
  // Wakes the sender for a pass over the outbox.
  void wake();
  // Wakes the sender and waits, at most `flush_limit`, until a pass begun after the call ends.
  void flush();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// The client for the start-up: disabled when the endpoint setting is empty or unusable.
std::shared_ptr<Client> start_client(ClientOptions options);

}  // namespace host_crash

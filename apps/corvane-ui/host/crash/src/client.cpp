/*
 * Fills in events, passes them through the consent gate and stores them as files, which one
 * detached thread then sends. Callers and thread share one block: its mutex guards the flags and
 * pass counters, while the events themselves travel through the outbox folder. Waking, flushing
 * and destruction set a flag and notify; the thread answers through the counters and the finished
 * flag. Without an endpoint or a transport the block is never made, and the calls do nothing.
 */
#include "host_crash/client.hpp"

#include <array>
#include <map>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/signal_stack.hpp"
#include "platform/crash_scrub.hpp"
#include "platform/install_id.hpp"
#include "platform/log_redaction.hpp"
#include "platform/path_redaction.hpp"
#include "platform/preferences.hpp"

namespace host_crash {

const std::string_view kRelease = CORVANE_VERSION;
namespace {

// A file that cannot be opened reads as empty text, so a missing os-release file simply yields no
// "os" context.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

struct Client::Shared {
  ClientOptions options;
  Outbox outbox;
  platform::crash::CrashConsentGate gate;
  std::map<std::string, std::string> os;
  std::mutex mutex;
  std::condition_variable changed;
  bool wanted = false;    // a pass was asked for
  bool stopping = false;  // the guard is gone: one last pass, then end
  bool finished = false;
  // One ahead of `ended` while a pass runs and equal to it between passes; flush() relies on this.
  std::uint64_t begun = 0;  // passes the sender has started
  std::uint64_t ended = 0;  // and finished

  // The outbox and the gate read `options`, not `from`, which has been moved out by then. This
  // needs `options` to stay declared before them.
  explicit Shared(ClientOptions from)
      : options(std::move(from)),
        outbox(options.paths.cache_dir / "crash-reports" / "outbox"),
        gate{options.paths, platform::crash::CrashEventHook{options.install_id}} {}

  // Reads the preferences on each call, so consent withdrawn during a pass already holds for the
  // next entry.
  bool allowed() const {
    return platform::preferences::crash_reports_allowed(options.paths.settings_dir).crash_reports;
  }

  // Sends the waiting events oldest first; stops at the first that must wait for a retry.
  // Answers whether anything is left to retry.
  bool pass() {
    // The list is taken once. An event stored during the pass sets `wanted` through wake() and
    // gets a pass of its own.
    for (const auto& entry : outbox.entries()) {
      const auto body = read_outbox_entry(read_text(entry));
      if (!body || !allowed()) {
        outbox.remove(entry);
        continue;
      }
      switch (classify(options.transport(*options.endpoint, *body))) {
        case Delivery::Delivered:
        case Delivery::Refused: outbox.remove(entry); break;
        case Delivery::Retry: return true;
      }
    }
    return false;
  }

  void run() {
    platform::install_alternate_signal_stack();
    std::unique_lock lock(mutex);
    // Leftovers count as a retry: they wait for `retry_after`, unless a wake, a flush or the stop
    // comes first.
    bool retry = !outbox.entries().empty();  // left by an earlier run
    while (true) {
      if (!wanted && !stopping && !retry) changed.wait(lock, [&] { return wanted || stopping; });
      else if (!wanted && !stopping) changed.wait_for(lock, options.retry_after, [&] { return wanted || stopping; });
      // Read before the pass, so a stop that arrives during it still gets one full pass
      // afterwards.
      const bool last = stopping;
      // Cleared before the lock is released: a request made during the pass stays set and starts
      // another.
      wanted = false;
      ++begun;
      // A send may be slow, and capture() and wake() must not block on it.
      lock.unlock();
      retry = pass();
      lock.lock();
      ++ended;
      changed.notify_all();
      if (last) break;
    }
    finished = true;
    changed.notify_all();
  }
};

Delivery classify(std::optional<long> status) {
  if (!status || *status == 429 || (*status >= 500 && *status <= 599)) return Delivery::Retry;
  if (*status >= 200 && *status <= 299) return Delivery::Delivered;
  return Delivery::Refused;
}

std::string client_text(std::string_view text) {
  return platform::path_redaction::redact_paths(platform::logs::redact_line(text));
}

std::map<std::string, std::string> os_context(std::string_view os_release) {
  std::map<std::string, std::string> fields;
  std::istringstream lines{std::string(os_release)};
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const auto key = line.substr(0, eq);
    auto value = line.substr(eq + 1);
    // The size check keeps a value that is a single quote character from being cut to a negative
    // length. "24.04" in quotes becomes 24.04.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    const char* name = key == "NAME" ? "name" : key == "VERSION_ID" ? "version" : nullptr;
    if (name) fields[name] = client_text(value);
  }
  return fields;
}

namespace {

// Sixteen random bytes as 32 hex digits; the padding keeps a byte of 5 as "05", so the length is
// fixed.
std::string new_event_id() {
  std::array<std::uint8_t, 16> bytes{};
  platform::system_random(bytes);
  std::string id;
  char hex[3];
  for (auto b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    id += hex;
  }
  return id;
}

}  // namespace

Client::Client(ClientOptions options) {
  if (!options.endpoint || !options.transport) return;
  // Read before `options` is moved into the shared block.
  auto os = os_context(read_text(options.os_release));
  shared_ = std::make_shared<Shared>(std::move(options));
  shared_->os = std::move(os);
  // The thread keeps the shared part alive when a slow send outlasts the guard's wait.
  std::thread([shared = shared_] { shared->run(); }).detach();
}

Client::~Client() {
  if (!shared_) return;
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->changed.notify_all();
  shared_->changed.wait_for(lock, shared_->options.flush_limit, [&] { return shared_->finished; });
}

bool Client::enabled() const { return shared_ != nullptr; }

void Client::capture(platform::crash::Event event) {
  if (!shared_) return;
  if (event.event_id.empty()) event.event_id = new_event_id();
  if (event.timestamp == 0) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    event.timestamp = std::chrono::duration<double>(now).count();
  }
  if (!event.release) event.release = std::string(kRelease);
  if (!shared_->os.empty()) event.contexts["os"] = shared_->os;
  auto passed = shared_->gate(std::move(event));
  if (!passed) return;
  // Invalid UTF-8 in the event is replaced, since dump() would otherwise throw. An event that
  // could not be stored is dropped without waking the sender.
  if (!shared_->outbox.put(passed->event_id, platform::crash::to_json(*passed).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) return;
  wake();
}

void Client::wake() {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->wanted = true;
  shared_->changed.notify_all();
}

void Client::flush() {
  if (!shared_) return;
  std::unique_lock lock(shared_->mutex);
  // A pass already running may have listed the outbox before the caller's event was there. With 4
  // begun and 3 ended, this waits for the fifth to end.
  const auto wanted_pass = shared_->begun + 1;
  shared_->wanted = true;
  shared_->changed.notify_all();
  shared_->changed.wait_for(lock, shared_->options.flush_limit,
                            [&] { return shared_->ended >= wanted_pass || shared_->finished; });
}

std::shared_ptr<Client> start_client(ClientOptions options) {
  // Must come first: the constructor already redacts the system's name through client_text().
  platform::path_redaction::ensure_rules();
  return std::make_shared<Client>(std::move(options));
}

}  // namespace host_crash

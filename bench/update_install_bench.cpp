// What the progress events of an update's download cost: 64 MiB from the update feed stand-in
// over HTTPS, signature checked, with one "app-update-progress" per received chunk sent to a real
// window whose page counts them, against the same download without events. Rounds alternate;
// the medians are compared and the program exits 1 above 1.25 times.
// Usage: scripts/with-display build/main/bench/update_install_bench [rounds]
#include <gtk/gtk.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host_updates/install.hpp"
#include "shell/app.hpp"
#include "standin_tools.hpp"

namespace {

using namespace host_updates;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kSize = 64u * 1024 * 1024;
constexpr double kLimit = 1.25;

constexpr const char* kPage = R"(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="/app.js"></script></head><body>update progress</body></html>)";

// Counts the events; reports the count once the last one (every byte received) arrives.
constexpr const char* kScript = R"(
const host = window.__CORVANE_HOST__;
let seen = 0;
await host.listen('app-update-progress', (e) => {
  seen++;
  const p = e.payload;
  if (p.totalBytes !== null && p.downloadedBytes === p.totalBytes) {
    host.invoke('delivered', {count: seen});
    seen = 0;
  }
});
await host.invoke('listening');
)";

class ListenOnly final : public shell::CapabilityCheck {
 public:
  std::optional<shell::CapabilityScopes> admit(const shell::CapabilityRequest& r) const override {
    if (r.local_page && (r.key == "plugin:event|listen" || r.key == "plugin:event|unlisten"))
      return shell::CapabilityScopes{};
    return std::nullopt;
  }
};

void pump_until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  if (sodium_init() < 0) return 2;

  host_updates::testing::FeedStandIn feed;
  std::string archive(kSize, '\0');
  randombytes_buf(archive.data(), archive.size());
  FoundUpdate release;
  release.version = "1.0.2";
  release.url = feed.publish_file("corvane-1.0.2.tar.gz", archive);
  release.signature = feed.key().sign(feed.root() / "files/corvane-1.0.2.tar.gz");
  const Updater updater(feed.config(), "unused");

  auto files = std::make_shared<shell::MapAssetProvider>();
  files->add("/index.html", "text/html", kPage).add("/app.js", "text/javascript", kScript);
  shell::AppConfig config;
  config.assets = files;
  config.csp = "default-src 'self'; script-src 'self'";
  config.capabilities = std::make_shared<ListenOnly>();
  config.windows.push_back(shell::WindowConfig{.label = "main", .title = "Corvane", .width = 640, .height = 360});
  config.exit_with_window = "";
  config.identity = {"Quillmoor Corvane", "1.0.1", "com.pembertal.corvane"};

  bool listening = false;
  std::optional<std::uint64_t> delivered;
  shell::Builder builder(config);
  builder.invoke_handler([&](shell::CommandCall& call) {
    if (call.command == "listening") listening = true;
    else if (call.command == "delivered") delivered = call.args.at("count").get<std::uint64_t>();
    else return false;
    call.responder.resolve(nullptr);
    return true;
  });
  auto built = builder.build();
  if (!built) {
    std::fprintf(stderr, "no window: %s\n", built.error().c_str());
    return 2;
  }
  shell::App& app = **built;
  pump_until([&] { return listening; });

  // One download on a worker while the main loop runs; with events it ends once the page has
  // counted the last one. Answers the seconds taken and the chunks received.
  auto once = [&](bool events) {
    std::atomic<bool> finished = false;
    std::uint64_t chunks = 0;
    bool ok = false;
    delivered.reset();
    const auto started = Clock::now();
    std::thread worker([&] {
      std::uint64_t received = 0;
      if (events) app.emit(kProgressEvent, to_json({UpdatePhase::Downloading, 0, std::nullopt}));
      ok = updater.download(release, [&](std::size_t length, std::optional<std::uint64_t> total) {
        ++chunks;
        received += length;
        if (events) app.emit(kProgressEvent, to_json({UpdatePhase::Downloading, received, total}));
      }).has_value();
      finished = true;
      g_main_context_wakeup(nullptr);
    });
    pump_until([&] { return finished && (!events || delivered); });
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    worker.join();
    if (!ok) {
      std::fprintf(stderr, "the download failed\n");
      std::exit(2);
    }
    return std::pair{seconds, chunks};
  };

  once(false);  // warm the feed's file cache and the connection setup alike
  std::vector<double> with, without;
  std::uint64_t chunks = 0, counted = 0;
  for (int i = 0; i < rounds; i++) {
    for (bool events : i % 2 ? std::vector{true, false} : std::vector{false, true}) {
      auto [seconds, n] = once(events);
      (events ? with : without).push_back(seconds);
      if (events) {
        chunks = n;
        counted = *delivered;
      }
    }
  }
  const double ratio = median(with) / median(without);
  std::printf("64 MiB download, %d rounds (median of each)\n", rounds);
  std::printf("with events    %.1f ms   %llu events emitted, %llu counted by the window\n", median(with) * 1000,
              static_cast<unsigned long long>(chunks + 1), static_cast<unsigned long long>(counted));
  std::printf("without events %.1f ms\n", median(without) * 1000);
  std::printf("ratio %.3f (target <= %.2f)\n", ratio, kLimit);
  return ratio <= kLimit ? 0 : 1;
}

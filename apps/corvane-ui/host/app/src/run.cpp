#include "host_app/run.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include <glib.h>

#include "host_app/commands.hpp"
#include "host_app/state.hpp"
#include "host_app/windows.hpp"
#include "host_logging/install.hpp"
#include "manifest/embedded.hpp"
#include "manifest_adapters.hpp"
#include "platform/install_id.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "shell/app.hpp"
#include "shell/plugins/single_instance.hpp"
#include "shell/plugins/window_state.hpp"

namespace host_app {
namespace {

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(1);
}

std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// One lock and socket per user and side-by-side instance.
shell::plugins::InstanceEndpoint instance_endpoint(const std::string& identifier) {
  std::string id = identifier;
  if (auto instance = platform::instance_name()) id += "-" + *instance;
  return shell::plugins::InstanceEndpoint::in(g_get_user_runtime_dir(), id);
}

shell::WindowConfig window_from(const manifest::WindowConfig& w) {
  shell::WindowConfig config;
  config.label = w.label;
  config.title = w.title;
  config.path = w.url.starts_with('/') ? w.url : "/" + w.url;
  config.width = static_cast<int>(w.width);
  config.height = static_cast<int>(w.height);
  config.resizable = w.resizable;
  config.visible = w.visible;
  config.decorations = w.decorations;
  config.center = w.center;
  config.maximized = w.maximized;
  config.always_on_top = w.always_on_top;
  config.skip_taskbar = w.skip_taskbar;
  return config;
}

std::expected<void, std::string> setup_app(shell::App& app, AppState state) {
  // The service bootstrap runs beside the windows; its work lands with the service lifecycle.
  try {
    std::thread([] {}).detach();
  } catch (const std::system_error& e) {
    die(std::string("failed to start the service bootstrap thread: ") + e.what());
  }
  fit_main_window(app);
  app.state().manage(std::move(state));
  app.state().emplace<PendingUpdate>();
  app.state().emplace<HotkeyStatusStore>();
  // The system-wide shortcuts, the tray, the preferences follower and the deep-link scheme
  // are set up here by their own modules as they join the build.
  app.state().emplace<TallowmereKnown>();
  app.state().emplace<PreferencesBridge>();
  return {};
}

}  // namespace

int run(RunOptions options) {
  // Colour, filter and the writer with its UI log: before anything else logs.
  auto ring = std::make_shared<host_logging::UiLogRing>();
  auto pipeline = host_logging::install(ring);

  auto paths = platform::resolve_user_paths();
  if (!paths) die("could not resolve per-user paths: " + paths.error().text());
  (void)platform::ensure_user_dirs(*paths);
  auto install_id = platform::load_or_create_install_id(*paths);
  if (!install_id) die("could not load/create install id: " + install_id.error().text());

  // Crash reporting is set up here once its client is part of the build; until then the
  // state carries none.
  AppState state{*paths, *install_id, nullptr};

  // Writes its own line and exits with 101 when the context cannot be built.
  auto context = std::make_shared<manifest::GeneratedContext>(manifest::embedded::build_context());

  shell::AppConfig config;
  config.assets = std::make_shared<ManifestAssets>(*context->assets, context->config.csp);
  config.capabilities = std::make_shared<ManifestCapabilities>(context->capabilities);
  for (const auto& w : context->config.windows)
    if (w.create) config.windows.push_back(window_from(w));
  config.data_dir = (paths->cache_dir / "webview").string();
  config.extra_page_scripts = std::move(options.page_scripts);

  shell::Builder builder(std::move(config));
  shell::plugins::Launch self{options.args, current_dir()};
  builder.plugin(std::make_unique<shell::plugins::SingleInstancePlugin>(
      instance_endpoint(context->config.identifier), std::move(self), on_second_instance));
  for (const char* name : {"opener", "updater", "process", "http", "notification", "deep-link",
                           "clipboard-manager", "sharekit"})
    builder.plugin(std::make_unique<shell::UnavailablePlugin>(name));
  builder.plugin(std::make_unique<shell::plugins::WindowStatePlugin>(paths->settings_dir));
  builder.plugin(std::make_unique<shell::UnavailablePlugin>("global-shortcut"));

  auto runtime = std::make_shared<AsyncRuntime>();
  std::unique_ptr<CommandHost> host;
  builder.setup([&, state = std::move(state)](shell::App& app) mutable {
    app.state().manage(UiLog{ring});
    host = std::make_unique<CommandHost>(CommandHost{
        app.state(), [&app] { surface_main(app); },
        [runtime](std::function<void()> task) { runtime->spawn(std::move(task)); },
        platform::process_environment()});
    return setup_app(app, std::move(state));
  });
  builder.on_window_event(on_window_event);
  builder.invoke_handler([&, extra = std::move(options.extra_commands)](shell::CommandCall& call) {
    if (extra && extra(call)) return true;
    return host && command_dispatch(call, *host);
  });

  auto built = builder.build();
  if (!built) die("error while building the application: " + built.error());
  int code = (*built)->run();
  // Tasks still running use the windows and the command host: end them first.
  runtime->shutdown();
  built->reset();
  return code;
}

}  // namespace host_app

/*
 * Assembles the desktop program and runs it to its end. `run` starts logging, user folders and
 * crash capture first, then turns the embedded manifest into a shell config, adds the plug-ins and
 * enters the event loop. The setup callback fills the app's managed state and creates the command
 * host, which the invoke handler reaches through a captured reference. Callbacks look up windows
 * and state objects at the moment they run, so they cope with ones that are not there yet. After
 * the loop the teardown order matters: bootstrap thread, follower, async tasks, then the app.
 */
#include "host_app/run.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include <glib.h>

#include "host_app/commands.hpp"
#include "host_app/preferences.hpp"
#include "host_app/state.hpp"
#include "host_app/windows.hpp"
#include "deep_links/forward.hpp"
#include "host_crash/fatal_capture.hpp"
#include "host_crash/https_transport.hpp"
#include "host_dialogs/gtk_chooser.hpp"
#include "host_lifecycle/bootstrap.hpp"
#include "host_logging/install.hpp"
#include "host_updates/install_root.hpp"
#include "host_updates/plugin.hpp"
#include "manifest/embedded.hpp"
#include "manifest_adapters.hpp"
#include "platform/crash_endpoint.hpp"
#include "platform/signal_stack.hpp"
#include "share_clipboard.hpp"
#include "platform/autostart.hpp"
#include "platform/install_id.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "shell/app.hpp"
#include "hotkeys/app_hotkeys.hpp"
#include "shell/plugins/desktop.hpp"
#include "shell/plugins/global_shortcut.hpp"
#include "shell/plugins/http.hpp"
#include "shell/plugins/single_instance.hpp"
#include "shell/plugins/tray.hpp"
#include "tray/tray.hpp"
#include "shell/plugins/window.hpp"
#include "shell/plugins/window_state.hpp"

namespace host_app {
namespace {

// Goes to stderr because it serves failures that end the start-up. `std::exit` runs the handlers
// for static objects but not the destructors of the caller's locals, so nothing in `run` is torn
// down in order after this.
[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(1);
}

// The `error_code` overload keeps a failure, such as a working directory that was deleted, from
// throwing; the caller then gets an empty string.
std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// One lock and socket per user and side-by-side instance.
shell::plugins::InstanceEndpoint instance_endpoint(const std::string& identifier) {
  std::string id = identifier;
  // With identifier `a.b` and instance name `two` the id becomes `a.b-two`, so the two instances
  // do not meet on one lock; without an instance name the identifier stays as it is.
  if (auto instance = platform::instance_name()) id += "-" + *instance;
  return shell::plugins::InstanceEndpoint::in(g_get_user_runtime_dir(), id);
}

shell::WindowConfig window_from(const manifest::WindowConfig& w) {
  shell::WindowConfig config;
  config.label = w.label;
  config.title = w.title;
  // The shell path gets a leading slash: `index.html` becomes `/index.html`, `/widget` stays, and
  // an empty url becomes `/`.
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

// The callbacks keep `app` by reference, so the app has to outlive whatever holds this host. Both
// `install_tray` and the later rebuild use it, which gives the icon the same behaviour either way.
tray::TrayHost tray_host(shell::App& app) {
  tray::TrayHost host;
  host.surface_main = [&app] { surface_main(app); };
  host.emit = [&app](std::string_view event,
                     const nlohmann::ordered_json& payload) -> std::expected<void, std::string> {
    // The callback type wants a result; this one reports success once the event has been handed to
    // the app.
    app.emit(event, payload);
    return {};
  };
  host.exit = [&app](int code) { app.exit(code); };
  // The tray is built before `setup_app` puts the `PreferencesBridge` in the state, so a missing
  // bridge is a normal case here and reads as "not known yet".
  host.latest_widget = [&app]() -> std::optional<bool> {
    auto* bridge = app.state().find<PreferencesBridge>();
    return bridge ? bridge->latest_widget() : std::nullopt;
  };
  host.toggle_widget = [&app](bool current) { start_toggle_widget(app, current); };
  return host;
}

// A tray that comes after the program (the desktop's panel starting later at log-in, or
// restarting) gets the icon then, with the menu it would have now.
void make_tray_when_it_appears(shell::App& app) {
  auto* plugin = app.plugin<shell::plugins::TrayPlugin>();
  if (!plugin) return;
  plugin->on_tray_appeared([&app] {
    // An icon that already exists is kept and only marked as shown again; building another would
    // leave two for one program.
    if (tray::app_tray_icon(app)) {
      if (auto* shown = app.state().find<TrayIcon>()) shown->shown = true;
      return;
    }
    // When the build fails, no `TrayIcon` is added to the state, so the main window goes on
    // closing for real. The next appearance of a tray tries again.
    if (!tray::build_tray_icon(app, tray_host(app))) return;
    // The new menu has to catch up with what was learnt while there was no tray: the device items
    // are set only if `TallowmereKnown` already holds true.
    auto* known = app.state().find<TallowmereKnown>();
    if (known && known->value.load()) (void)tray::set_tray_device_items(app, true);
    app.state().emplace<TrayIcon>();
  });
  // `on_window_event` reads this flag. Once it is false, closing the main window really closes it
  // instead of hiding it with no icon left to bring it back.
  plugin->on_tray_gone([&app] {
    if (auto* shown = app.state().find<TrayIcon>()) shown->shown = false;
  });
}

// A desktop without a tray is no reason to stop: the failure is logged and start-up goes on. Both
// outcomes register the appear and gone callbacks, since a tray can come or go later in either
// case.
void install_tray(shell::App& app) {
  if (auto icon = tray::build_tray_icon(app, tray_host(app)); !icon) {
    platform::log::warn("corvane_ui_lib", "failed to build system tray; continuing without it",
                        {{"error", icon.error()}});
    make_tray_when_it_appears(app);
    return;
  }
  app.state().emplace<TrayIcon>();
  make_tray_when_it_appears(app);
}

// For the life of the process: a second launch's links reach the page through this.
void forward_new_links(shell::App& app) {
  auto* links = app.plugin<shell::plugins::DeepLinkPlugin>();
  if (!links) return;
  // The callback stays registered with the plug-in and holds `app` by reference. The surface is
  // built anew for each batch of links, and its first closure finds the main window by label when
  // it is called.
  links->on_new_urls([&app](const std::vector<std::string>& urls) {
    deep_links::Surface surface{
        [&app] { surface_main(app); },
        [&app](std::string_view event, const nlohmann::ordered_json& payload)
            -> std::expected<void, std::string> {
          app.emit(event, payload);
          return {};
        }};
    deep_links::forward_deep_links(surface, deep_links::report_text(urls));
  });
}

// Best effort: without the plug-in or the base folders it returns quietly, and other failures end
// in a warning. The program runs on in each case.
void register_deep_link_schemes(shell::App& app) {
  auto* links = app.plugin<shell::plugins::DeepLinkPlugin>();
  auto bases = platform::base_folders();
  if (!links || !bases) return;
  std::error_code ec;
  // The kernel's own link to the running binary, which does not depend on `argv[0]` or on the
  // working directory.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    platform::log::warn("corvane_ui_lib", "failed to register deep-link schemes at runtime",
                        {{"error", "cannot find the program's own path: " + ec.message()}});
    return;
  }
  // An installed program is named through `current`, so the link handler follows updates.
  if (auto root = host_updates::install_root_path(platform::process_environment()))
    exe = host_updates::program_through_current(*root, exe).value_or(exe);
  // The first scheme that fails ends the loop. With three schemes and a failure on the second, the
  // first stays registered, the third is not tried and one warning is logged.
  for (const auto& scheme : links->schemes()) {
    auto registered = shell::plugins::register_url_scheme(scheme, exe, bases->local_data,
                                                          bases->roaming_data,
                                                          app.config().identity.identifier);
    if (!registered) {
      platform::log::warn("corvane_ui_lib", "failed to register deep-link schemes at runtime",
                          {{"error", registered.error()}});
      return;
    }
  }
}

// Reads a shape like `{"deep-link":{"desktop":{"schemes":["a",3,"b"]}}}`, which gives `a` and `b`:
// entries that are not strings are skipped. A missing level gives an empty list, not an error.
std::vector<std::string> deep_link_schemes(const nlohmann::ordered_json& plugins) {
  std::vector<std::string> schemes;
  auto it = plugins.find("deep-link");
  // The const `operator[]` of the JSON library requires the key to exist, so `contains` has to
  // come before each lookup; it also answers false when the value is not an object.
  if (it == plugins.end() || !it->contains("desktop")) return schemes;
  const auto& desktop = (*it)["desktop"];
  if (desktop.contains("schemes") && desktop["schemes"].is_array())
    for (const auto& s : desktop["schemes"])
      if (s.is_string()) schemes.push_back(s.get<std::string>());
  return schemes;
}

// Takes `options` by non-const reference because it moves `updater_fetch` out of it, so it can be
// called usefully only once per `RunOptions`.
host_updates::UpdaterConfig updater_config(const manifest::GeneratedContext& context, RunOptions& options) {
  host_updates::UpdaterConfig config;
  config.feed_base = manifest::update_feed_base();
  // A const lookup, which requires the manifest's plug-in section to have an `updater` entry.
  const auto& updater = context.config.plugins["updater"];
  // A key given in the options wins over the manifest's `pubkey`. The argument of `value_or` is
  // evaluated either way, so the manifest entry is read even when it is overridden.
  config.public_key = options.updater_public_key.value_or(updater.value("pubkey", ""));
  config.running_version = context.config.version;
  config.fetch = std::move(options.updater_fetch);
  return config;
}

// Runs inside the setup callback. The order of the steps follows who reads which state object.
// `bootstrap` is an out parameter so that `run` owns the thread and can end it after the event
// loop, before the rest is torn down.
std::expected<void, std::string> setup_app(shell::App& app, AppState state,
                                           host_preferences::FollowerLoop& follower,
                                           std::function<void(std::function<void()>)> spawn,
                                           std::unique_ptr<host_lifecycle::BootstrapThread>& bootstrap) {
  // The service bootstrap runs beside the windows and reports only to the log; the exit ends it.
  try {
    // The thread body captures nothing from this function, so it depends on no local of the setup
    // callback.
    bootstrap = std::make_unique<host_lifecycle::BootstrapThread>([](const std::atomic<bool>& stop) {
      // An alternate signal stack belongs to one thread, so a new thread has to install its own; a
      // handler for a stack overflow has nowhere to run without it.
      platform::install_alternate_signal_stack();
      host_lifecycle::Services services;
      // Passed as a pointer, so a stop requested after `ensure_daemon` has begun can still be seen
      // by it.
      services.stop = &stop;
      host_lifecycle::ensure_daemon(services);
    });
  } catch (const std::system_error& e) {
    // The thread constructor throws when the system cannot create another thread; that ends the
    // process here.
    die(std::string("failed to start the service bootstrap thread: ") + e.what());
  }
  fit_main_window(app);
  // `state` is moved from here on; later code has to go through `app.state()`.
  app.state().manage(std::move(state));
  app.state().emplace<PendingUpdate>();
  app.state().emplace<UiErrorReports>();
  app.state().emplace<HotkeyStatusStore>();
  // The status store was added just above, so the pointer handed over here is valid.
  // `TallowmereKnown` is added only further down, which is why the predicate checks for null and
  // answers false until then.
  hotkeys::install_hotkeys(
      app, app.state().find<HotkeyStatusStore>(),
      [&app] {
        auto* known = app.state().find<TallowmereKnown>();
        return known && known->value.load();
      },
      [&app] { surface_main(app); });
  install_tray(app);
  app.state().emplace<TallowmereKnown>();
  app.state().emplace<PreferencesBridge>();
  // The bridge and `TallowmereKnown` are already in the state at this point, so the preferences
  // work started here can find both.
  install_preferences(app, follower, std::move(spawn));
  forward_new_links(app);
  register_deep_link_schemes(app);
  return {};
}

}  // namespace

// The process plug-in's relaunch: from an install root it starts the program `current` names
// now (an update or rollback may have moved it), elsewhere the program on disk.
static void relaunch_installed(std::vector<std::string> argv) {
  auto root = host_updates::install_root_path(platform::process_environment());
  auto executable = platform::autostart::system_ops().current_executable();
  // Both the install root and the program's own path are needed; if either is missing, or
  // `current` leads to no program, the plain relaunch takes over.
  auto program = root && executable ? host_updates::program_through_current(*root, *executable) : std::nullopt;
  if (!program) return shell::plugins::relaunch_at_exit(std::move(argv));
  // The new process should see the path it was really started from. For example, `{"/old/app",
  // "--x"}` becomes `{"/root/current/app", "--x"}`; an empty list is left empty.
  if (!argv.empty()) argv[0] = program->string();
  shell::plugins::start_detached_at_exit(program->string(), std::move(argv));
}

// Returns the event loop's exit code. Failures before the loop end the process through `die`
// instead of returning. Parts of `options` are moved out along the way, so a field must not be
// read again after its move.
int run(RunOptions options) {
  // Colour, filter and the writer with its UI log: before anything else logs.
  auto ring = std::make_shared<host_logging::UiLogRing>();
  // The ring is shared: the log pipeline gets it here, and the setup callback hands the same one
  // to the commands as `UiLog`. `pipeline` stays in scope until `run` returns.
  auto pipeline = host_logging::install(ring);

  auto paths = platform::resolve_user_paths();
  // The install id, the crash records, the web view data and the window state all live under these
  // paths, so there is nothing to go on with without them.
  if (!paths) die("could not resolve per-user paths: " + paths.error().debug());
  (void)platform::ensure_user_dirs(*paths);
  auto install_id = platform::load_or_create_install_id(*paths);
  if (!install_id) die("could not load/create install id: " + install_id.error().debug());

  // Crash reporting: disabled unless the build names a usable endpoint.
  host_crash::ClientOptions crash;
  crash.paths = *paths;
  crash.install_id = install_id->text();
  // An endpoint in the options replaces the one compiled into the program, which lets a caller
  // direct reports elsewhere without a new build.
  crash.endpoint = platform::crash::parse_endpoint(options.crash_endpoint.value_or(CORVANE_CRASH_ENDPOINT));
  crash.transport = host_crash::https_transport(std::move(options.crash_fetch));
  // The paths are copied because they are still needed below. `crash` is moved into the client and
  // must not be used afterwards.
  AppState state{*paths, *install_id, host_crash::start_client(std::move(crash))};
  // Fatal failures from here on leave a record; those of earlier runs are sent now.
  const auto crash_dir = paths->cache_dir / "crash-reports";
  host_crash::install_fatal_capture(crash_dir, state.crash_reports);
  host_crash::deliver_fatal_records(crash_dir, *state.crash_reports);

  // Writes its own line and exits with 101 when the context cannot be built.
  auto context = std::make_shared<manifest::GeneratedContext>(manifest::embedded::build_context());

  shell::AppConfig config;
  config.assets = std::make_shared<ManifestAssets>(*context->assets, context->config.csp);
  config.capabilities = std::make_shared<ManifestCapabilities>(context->capabilities);
  config.identity = {context->config.product_name, context->config.version,
                     context->config.identifier};
  // A window declared without `create` is not opened at start-up and has to be created by other
  // code if it is wanted.
  for (const auto& w : context->config.windows)
    if (w.create) config.windows.push_back(window_from(w));
  config.data_dir = (paths->cache_dir / "webview").string();
  config.extra_page_scripts = std::move(options.page_scripts);

  shell::Builder builder(std::move(config));
  // The arguments and working directory of this process, in the form a running instance receives
  // them: its `on_second_instance` looks for links in `args`.
  shell::plugins::Launch self{options.args, current_dir()};
  builder.plugin(std::make_unique<shell::plugins::SingleInstancePlugin>(
      instance_endpoint(context->config.identifier), std::move(self), on_second_instance));
  // Turns the shell's scopes into the manifest's form. The opener and HTTP plug-ins each keep a
  // copy, so both judge a URL by allow and deny lists built the same way.
  auto admission = [](const shell::CapabilityScopes& s) {
    return manifest::Admission{false, s.allow, s.deny};
  };
  builder.plugin(std::make_unique<shell::plugins::OpenerPlugin>(
      [admission](const shell::CapabilityScopes& s, std::string_view url) {
        return manifest::check_opener_url(admission(s), url);
      }));
  builder.plugin(std::make_unique<host_updates::UpdaterPlugin>(updater_config(*context, options)));
  builder.plugin(std::make_unique<shell::plugins::ProcessPlugin>(options.args, relaunch_installed));
  builder.plugin(std::make_unique<shell::plugins::HttpPlugin>(
      [admission](const shell::CapabilityScopes& s, std::string_view url) {
        return manifest::check_http_url(admission(s), url);
      },
      std::move(options.http)));
  builder.plugin(std::make_unique<shell::plugins::NotificationPlugin>(
      shell::plugins::desktop_notices("Quillmoor Corvane")));
  // Gets this launch's arguments as well as the schemes. `forward_new_links`,
  // `register_deep_link_schemes` and `on_second_instance` look up this plug-in by its type later.
  builder.plugin(std::make_unique<shell::plugins::DeepLinkPlugin>(
      deep_link_schemes(context->config.plugins), options.args));
  builder.plugin(std::make_unique<shell::plugins::ClipboardPlugin>());
  builder.plugin(std::make_unique<shell::UnavailablePlugin>("sharekit"));
  builder.plugin(std::make_unique<shell::plugins::WindowStatePlugin>(paths->settings_dir));
  builder.plugin(std::make_unique<shell::plugins::GlobalShortcutPlugin>());
  builder.plugin(std::make_unique<shell::plugins::TrayPlugin>());

  builder.plugin(std::make_unique<shell::plugins::WindowPlugin>());

  auto after_setup = std::move(options.after_setup);
  // Shared ownership, because the spawn closures given to the command host and to the preferences
  // each keep a copy.
  auto runtime = std::make_shared<AsyncRuntime>();
  auto follower = std::make_unique<host_preferences::FollowerLoop>();
  // Empty until the setup callback has run; the invoke handler checks for that.
  std::unique_ptr<CommandHost> host;
  std::unique_ptr<host_lifecycle::BootstrapThread> bootstrap;
  // Captures the locals of `run` by reference, so they must outlive the app, which is why the app
  // is destroyed explicitly at the end. `state` is moved in and then moved on, so this callback
  // works for one run only.
  builder.setup([&, state = std::move(state)](shell::App& app) mutable {
    app.state().manage(UiLog{ring});
    app.state().emplace<host_dialogs::FileDialogs>(host_dialogs::gtk_chooser(app));
    host = std::make_unique<CommandHost>(CommandHost{
        app.state(), [&app] { surface_main(app); },
        [runtime](std::function<void()> task) { runtime->spawn(std::move(task)); },
        platform::process_environment()});
    host->flavour = options.flavour;
    host->emit_all = [&app](std::string_view event, const nlohmann::ordered_json& payload) { app.emit(event, payload); };
    // Uses `relaunch_args` when there are some and this launch's arguments otherwise, in a copy
    // owned by the closure.
    host->relaunch = [&app, args = options.relaunch_args.empty() ? options.args : options.relaunch_args](
                         const std::filesystem::path& program) mutable {
      // An empty list gets one slot first, because the next line writes element 0.
      if (args.empty()) args.emplace_back();
      args[0] = program.string();
      // The call waits for its body, as its use for returning a result in `copy_png_to_clipboard`
      // shows, so capturing `program` and `args` by reference holds. The start is registered
      // before the exit is requested.
      app.main_thread().call([&] {
        shell::plugins::start_detached_at_exit(program.string(), args);
        app.exit(0);
      });
    };
    host->set_menu_bar_reading = [&app](std::optional<std::string> text) { return tray::set_menu_bar_reading(app, std::move(text)); };
    host->copy_image_to_clipboard = [&app](const std::filesystem::path& png) { return copy_png_to_clipboard(app, png); };
    auto done = setup_app(app, std::move(state), *follower,
                          [runtime](std::function<void()> task) { runtime->spawn(std::move(task)); },
                          bootstrap);
    // Runs only after a successful setup, when the state and the command host are both complete.
    if (done && after_setup) after_setup(app);
    return done;
  });
  builder.on_window_event(on_window_event);
  // Extra commands are asked first, so one of them can take over a built-in name; answering false
  // passes the call on. A call that arrives before the host exists is reported as not handled.
  builder.invoke_handler([&, extra = std::move(options.extra_commands)](shell::CommandCall& call) {
    if (extra && extra(call)) return true;
    return host && command_dispatch(call, *host);
  });

  auto built = builder.build();
  if (!built) die("error while building the application: " + built.error());
  // Blocks here for the life of the program. The lines below run only once the loop has ended.
  int code = (*built)->run();
  // Before anything it may use goes away: the service bootstrap, told to stop and waited for.
  bootstrap.reset();
  // The follower may be waiting for work it posted to the event loop: keep that loop turning
  // until it has stopped. Then the tasks (whose write-backs end with the follower's loop), which
  // use the windows and the command host.
  follower->stop([](const std::atomic<bool>& done) {
    while (!done) {
      // Does not block: a waiting iteration could sleep on after the follower has set `done` and
      // never look at the flag again.
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::yield();
    }
  });
  // Joins the workers, so running tasks finish first, and destroys tasks that never started. Both
  // happen while the app and the command host that tasks refer to still exist.
  runtime->shutdown();
  // The app goes before the locals its callbacks refer to, such as `host` and `follower`, which
  // last until `run` returns.
  built->reset();
  return code;
}

}  // namespace host_app

// The program exactly as shipped, plus a script in its pages that calls the host the way the
// user interface does and prints what it answered: real-window tests read that line.
#include <algorithm>
#include <cstdio>

#include <gtk/gtk.h>

#include "host_app/build_flavour.hpp"
#include "host_app/run.hpp"
#include "test_program_options.hpp"
#include "tray/tray.hpp"

namespace {

constexpr const char* kProbe = R"JS((async () => {
  const host = window.__CORVANE_HOST__;
  if (!host) return;
  const settle = (p) => p.then((value) => ({value}), (error) => ({error}));
  const report = {window: host.windowLabel};
  report.host_os = await settle(host.invoke('host_os'));
  report.install_id = await settle(host.invoke('get_install_id'));
  report.endpoint = await settle(host.invoke('daemon_ws_endpoint'));
  report.acl = await settle(host.invoke('plugin:window|set_size', {width: 10, height: 10}));
  report.not_found = await settle(host.invoke('Host_os'));
  report.listen = await settle(host.listen('tray://action', () => {}).then((unlisten) => typeof unlisten));
  report.window_state_file = await settle(host.invoke('plugin:window-state|filename'));
  report.unavailable = await settle(host.invoke('plugin:sharekit|share_text', {text: 'x'}));
  report.version = await settle(host.invoke('plugin:app|version'));
  for (const flag of ['internal_build', 'bench_power_enabled', 'factory_mode_enabled']) {
    report[flag] = [await settle(host.invoke(flag)), await settle(host.invoke(flag))];
  }
  report.user_agent = navigator.userAgent;
  // Report once the interface has rendered and painted, so a screenshot then shows it.
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  for (let i = 0; i < 200 && !document.querySelector('#root')?.childElementCount; i++) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await frame();
  await frame();
  report.rendered = Boolean(document.querySelector('#root')?.childElementCount);
  await host.invoke('probe_report', {report});
})();)JS";

// The drive button of a device page in drive mode: what the page shows once the host answered.
// The device id is this script's last line's argument, set by main().
constexpr const char* kDriveProbe = R"JS((async () => {
  const host = window.__CORVANE_HOST__;
  if (!host) return;
  const wait = async (find) => {
    for (let i = 0; i < 300; i++) {
      const found = find();
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return null;
  };
  const report = {user_agent: navigator.userAgent};
  // The first screen is chosen once the devices are known; the page is opened after that.
  await wait(() => /^#\/(overview|home|device-live)/.test(window.location.hash));
  window.location.hash = '#/device-live/' + encodeURIComponent(window.__probeDevice);
  const button = await wait(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Open drive \u2192'));
  report.banner = document.querySelector('[data-testid="drive-banner"]')?.textContent ?? null;
  if (button) {
    button.click();
    report.toast = (await wait(() => document.querySelector('[data-testid="toast"]')))?.textContent ?? null;
  }
  // Painted before the report, so a screenshot then shows the toast.
  for (let i = 0; i < 3; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
  await host.invoke('probe_report', {report});
})();)JS";

// The add-an-app dialog of the writer-actions page: a report for every application it captures
// from the front; once one is captured, "Add this app" and a report of the application then shown.
constexpr const char* kWriterProbe = R"JS((async () => {
  const host = window.__CORVANE_HOST__;
  if (!host) return;
  const wait = async (find, tries = 300) => {
    for (let i = 0; i < tries; i++) {
      const found = find();
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return null;
  };
  const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  // The first screen is chosen once the devices are known; the page is opened after that.
  await wait(() => /^#\/(overview|home|device-live)/.test(window.location.hash));
  window.location.hash = '#/writer-actions';
  (await wait(() => button('By app')))?.click();
  (await wait(() => button('+ Add app')))?.click();
  let shown = null;
  for (let i = 0; i < 1200; i++) {
    const text = document.querySelector('[data-testid="captured-app"]')?.textContent ?? null;
    if (text !== shown) {
      shown = text;
      await host.invoke('probe_report', {report: {captured: text}});
    }
    if (text !== null && !text.startsWith('No app captured')) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  button('Add this app')?.click();
  const heading = await wait(() => document.querySelector('.wa-main h2')?.textContent === shown && shown);
  // Painted before the report, so a screenshot then shows the added application.
  for (let i = 0; i < 3; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
  await host.invoke('probe_report', {report: {added: heading}});
})();)JS";

// The connections page, then the document's visibility at once and at every change, so a test
// can hide the window into the tray and show it again.
constexpr const char* kVisibilityProbe = R"JS((async () => {
  const host = window.__CORVANE_HOST__;
  if (!host) return;
  const wait = async (find) => {
    for (let i = 0; i < 300; i++) {
      const found = find();
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return null;
  };
  // The first screen is chosen once the devices are known; the page is opened after that.
  await wait(() => /^#\/(overview|home)/.test(window.location.hash));
  window.location.hash = '#/connections';
  const row = await wait(() => document.querySelector('[data-testid="slot-0"]'));
  const report = () => host.invoke('probe_report', {report: {visibility: document.visibilityState, slots: Boolean(row)}});
  document.addEventListener('visibilitychange', report);
  // Painted before the first report, so a screenshot then shows the page.
  for (let i = 0; i < 3; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
  await report();
})();)JS";

// The service banner of the main window: a report of its title at every change (null when none),
// from the first time the frame is drawn, for two minutes.
constexpr const char* kBannerProbe = R"JS((async () => {
  const host = window.__CORVANE_HOST__;
  if (!host) return;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  for (let i = 0; i < 600 && !document.querySelector('.qm-header'); i++) await sleep(100);
  let shown;
  for (let i = 0; i < 1200; i++) {
    const title = document.querySelector('.qm-status-banner-title')?.textContent ?? null;
    if (title !== shown) {
      shown = title;
      await host.invoke('probe_report', {report: {banner: title, at: Date.now()}});
    }
    await sleep(100);
  }
})();)JS";

// The typing-speed widget's needle: its angle once drawn, and again (after a paint) as soon as it
// has swung well off its rest peg (-77.104 degrees). Other windows report only their label.
constexpr const char* kNeedleProbe = R"JS((async () => {
  const host = window.__CORVANE_HOST__;
  if (!host) return;
  const window_ = host.windowLabel;
  if (window_ !== 'typing-speed-widget') return host.invoke('probe_report', {report: {window: window_}});
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const angle = () => {
    const m = /rotate\(([-0-9.]+)/.exec(document.querySelector('[data-part="needle"]')?.getAttribute('transform') ?? '');
    return m ? Number(m[1]) : null;
  };
  for (let i = 0; i < 300 && angle() === null; i++) await sleep(100);
  await host.invoke('probe_report', {report: {window: window_, needle: angle()}});
  for (let i = 0; i < 1200; i++) {
    const a = angle();
    if (a !== null && a > -70) {
      for (let f = 0; f < 3; f++) await new Promise((resolve) => requestAnimationFrame(resolve));
      return host.invoke('probe_report', {report: {window: window_, needle: a, status: document.querySelector('[data-testid="widget-status"]')?.textContent ?? null}});
    }
    await sleep(50);
  }
})();)JS";

// The menu-bar reading: set_menu_bar_wpm with 87, 0 and null in turn, as the page would send them,
// and a report of the three answers.
constexpr const char* kMenuBarProbe = R"JS((async () => {
  const host = window.__CORVANE_HOST__;
  if (!host || host.windowLabel !== 'main') return;
  const settle = (p) => p.then((value) => ({value}), (error) => ({error}));
  const answers = [];
  for (const wpm of [87, 0, null]) answers.push(await settle(host.invoke('set_menu_bar_wpm', {wpm})));
  await host.invoke('probe_report', {report: {window: host.windowLabel, menu_bar: answers}});
})();)JS";

// The typing test's Share in the web view: a 30-second test typed into the page, then Share, and a
// report of the label the button shows for the outcome.
constexpr const char* kShareProbe = R"JS((async () => {
  const host = window.__CORVANE_HOST__;
  if (!host || host.windowLabel !== 'main') return;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const wait = async (find, tries = 600) => {
    for (let i = 0; i < tries; i++) {
      const found = find();
      if (found) return found;
      await sleep(100);
    }
    return null;
  };
  const radio = (text) => [...document.querySelectorAll('[role="radio"]')].find((b) => b.textContent.trim() === text);
  const report = {user_agent: navigator.userAgent};
  // The first screen is chosen once the devices are known; the page is opened after that.
  await wait(() => /^#\/(overview|home|device-live)/.test(window.location.hash));
  window.location.hash = '#/typing-test';
  // The stored length shows as chosen once the settings have been read.
  await wait(() => document.querySelector('[role="radio"][aria-checked="true"]'));
  radio('30 s')?.click();
  await wait(() => radio('30 s')?.getAttribute('aria-checked') === 'true');
  const input = await wait(() => document.querySelector('input[aria-label="Typing test input"]'));
  const passage = document.querySelector('[role="group"][aria-label="Passage"]')?.textContent ?? '';
  const press = (key) => input.dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true}));
  for (const word of passage.trim().split(/\s+/).slice(0, 8)) {
    for (const ch of word) press(ch);
    press(' ');
    await sleep(250);
  }
  const share = await wait(() => document.querySelector('[data-testid="typing-test-scorecard"]') && document.querySelector('[data-testid="typing-test-share"]'), 900);
  if (share) {
    share.click();
    report.share = await wait(() => {
      const text = share.textContent.trim();
      return text !== 'Share' && text !== 'Sharing\u2026' && text;
    });
  }
  for (let i = 0; i < 3; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
  await host.invoke('probe_report', {report});
})();)JS";

// Crash reports from the page and the host. First load: the error event of an uncaught page
// error whose message holds the service token and a home-folder path; then a render failure
// (the next page's elements cannot be made), with a report of the recovery screen; then "Reload
// Corvane". After the reload: a report that the page rendered again, then a SIGSEGV of the host.
constexpr const char* kCrashProbe = R"JS((async () => {
  const host = window.__CORVANE_HOST__;
  if (!host || host.windowLabel !== 'main') return;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const wait = async (find) => {
    for (let i = 0; i < 300; i++) {
      const found = find();
      if (found) return found;
      await sleep(100);
    }
    return null;
  };
  const painted = async () => { for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r)); };
  const rendered = await wait(() => document.querySelector('#root')?.childElementCount);
  if (sessionStorage.getItem('crash-probe-reloaded')) {
    await painted();
    await host.invoke('probe_report', {report: {reloaded: true, rendered: Boolean(rendered)}});
    await sleep(1000);
    return host.invoke('probe_crash');
  }
  const endpoint = await host.invoke('daemon_ws_endpoint');
  const message = 'probe failure with ' + endpoint.token + ' in /home/probe-user/notes.txt';
  // The window's error event of an uncaught error. The web view hides the error object of one
  // this script throws itself (it is not of the page's origin), so the event is dispatched here.
  const error = new TypeError(message);
  window.dispatchEvent(new ErrorEvent('error', {error, message, filename: 'index.js', lineno: 1, colno: 1}));
  await sleep(200);

  // The next page cannot be rendered: elements other than those of the recovery screen (and of
  // the loading of the page's script) cannot be made until that screen shows.
  const createElement = Document.prototype.createElement;
  const restore = () => { Document.prototype.createElement = createElement; };
  const allowed = ['div', 'h1', 'p', 'button', 'link', 'script', 'style'];
  Document.prototype.createElement = function (tag, ...rest) {
    if (!allowed.includes(String(tag).toLowerCase())) throw new Error('probe render failure');
    return createElement.call(this, tag, ...rest);
  };
  const from = window.location.hash;
  window.location.hash = from.startsWith('#/connections') ? '#/preferences' : '#/connections';
  const heading = await wait(() => [...document.querySelectorAll('h1')].find((h) => h.textContent === 'Something went wrong'));
  restore();
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Reload Corvane');
  await painted();
  await host.invoke('probe_report', {report: {
    message, from, heading: heading?.textContent ?? null, button: button?.textContent ?? null,
    alert: document.querySelector('[role="alert"]')?.textContent ?? null,
  }});
  await sleep(5000);
  sessionStorage.setItem('crash-probe-reloaded', '1');
  button?.click();
})();)JS";

// The export of the frame stream as the page makes it: a save dialog, then the text written to
// the path it answered, and a report of both answers (the dialog is driven from outside).
constexpr const char* kSaveProbe = R"JS((async () => {
  const host = window.__CORVANE_HOST__;
  if (!host || host.windowLabel !== 'main') return;
  const settle = (p) => p.then((value) => ({value}), (error) => ({error}));
  const text = '{"direction":"out","endpoint":"ping","payload_json":{"note":"caf\u00e9 \u2713"}}\n' +
      '{"direction":"in","endpoint":"ping","payload_json":null}\n';
  await host.invoke('probe_report', {report: {save_dialog: 'opening'}});
  const chosen = await settle(host.invoke('choose_save_path',
      {title: 'Export frames', suggestedName: 'quillmoor-debug-frames-test.ndjson', filterName: 'NDJSON', extensions: ['ndjson']}));
  const written = chosen.value ? await settle(host.invoke('write_chosen_file', {path: chosen.value, text})) : null;
  await host.invoke('probe_report', {report: {chosen, written, text}});
})();)JS";

// For the start-up benchmark: only the moment of the first contentful paint.
constexpr const char* kPaintProbe = R"JS(
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) {
    if (entry.name !== 'first-contentful-paint') continue;
    window.__CORVANE_HOST__.invoke('probe_report',
        {report: {first_paint: performance.timeOrigin + entry.startTime}});
  }
}).observe({type: 'paint', buffered: true});
)JS";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> given(argv, argv + argc);
  std::vector<std::string> args{given.front()};
  host_app::RunOptions crash_ingest;
  for (std::size_t i = 1; i < given.size(); ++i)
    if (!host_app::test_program::take_crash_ingest_argument(given, i, crash_ingest)) args.push_back(given[i]);
  bool paint_only = args.size() > 1 && args[1] == "--report-first-paint";
  std::string drive_device;
  for (const auto& a : args)
    if (a.starts_with("--drive-probe=")) drive_device = a.substr(std::string("--drive-probe=").size());
  std::string drive_script =
      "window.__probeDevice = " + nlohmann::json(drive_device).dump() + ";\n" + kDriveProbe;
  const bool writer = std::find(args.begin(), args.end(), "--writer-probe") != args.end();
  const bool visibility = std::find(args.begin(), args.end(), "--visibility-probe") != args.end();
  const bool banner = std::find(args.begin(), args.end(), "--banner-probe") != args.end();
  const bool needle = std::find(args.begin(), args.end(), "--needle-probe") != args.end();
  const bool menu_bar = std::find(args.begin(), args.end(), "--menu-bar-probe") != args.end();
  const bool share = std::find(args.begin(), args.end(), "--share-probe") != args.end();
  const bool crash = std::find(args.begin(), args.end(), "--crash-probe") != args.end();
  const bool save = std::find(args.begin(), args.end(), "--save-probe") != args.end();
  host_app::RunOptions options{
      args,
      {paint_only   ? kPaintProbe
       : writer     ? kWriterProbe
       : visibility ? kVisibilityProbe
       : banner     ? kBannerProbe
       : needle     ? kNeedleProbe
       : menu_bar   ? kMenuBarProbe
       : share      ? kShareProbe
       : crash      ? kCrashProbe
       : save       ? kSaveProbe
       : drive_device.empty() ? kProbe
                              : drive_script.c_str()},
      {}};
  options.crash_endpoint = std::move(crash_ingest.crash_endpoint);
  options.crash_fetch = std::move(crash_ingest.crash_fetch);
#ifdef CORVANE_PROBE_INTERNAL
  options.flavour = {.internal = true, .factory = true};
#else
  options.flavour = host_app::kBuildFlavour;
#endif
  options.extra_commands = host_app::test_program::handle_probe_command;
  const bool device_items = std::find(args.begin(), args.end(), "--tray-device-items") != args.end();
  options.after_setup = [device_items](shell::App& app) {
    // Stands in for a known Tallowmere, whose menu entries the preferences follower would add.
    if (device_items) (void)tray::set_tray_device_items(app, true);
    // Every change of the windows' dark preference, as a line of its own (not a report's JSON).
    g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(+[](GObject* settings, GParamSpec*, gpointer) {
                       gboolean dark = FALSE;
                       g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
                       std::printf("gtk-application-prefer-dark-theme %s\n", dark ? "true" : "false");
                       std::fflush(stdout);
                     }),
                     nullptr);
  };
  return host_app::run(std::move(options));
}

// The first-run setup in the real window under Xvfb, with a fresh profile and the service
// stand-in: attaching a Tallowmere opens the setup, "Skip setup" records it in settings.json, and
// the next start shows the pages; then "Floating dial window" on the preferences page opens the
// widget window. The keyboard drives the setup as a user would; a page script reports what the
// main window shows (the boot screen, a step of the setup, or a page) each time it changes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { artifactPath } from './lib/browser.mjs';
import { bin, eventually, privateProfile, screenshot, startDisplay, startProcess, windowsNamed, x } from './lib/desktop.mjs';

const TITLE = 'Quillmoor Corvane';
const WIDGET = 'Typing speed';
let display;
let profile;
let service;
let env;
let control;
let scratch;

// Reports {shown, hash} whenever it changes: shown is "boot", "setup:" + the step's test id, or
// "page". Asked through window.__switchWidget, it also turns "Floating dial window" on.
const WATCHER = `(() => {
  const host = window.__CORVANE_HOST__;
  if (!host || host.windowLabel !== 'main') return;
  let last = '';
  const shown = () => {
    const step = document.querySelector('[data-testid="onboarding-wizard"] .qm-onb-step[data-testid]');
    if (step) return 'setup:' + step.getAttribute('data-testid');
    if (document.querySelector('[data-testid="onboarding-wizard"]')) return 'setup';
    if (!location.hash || location.hash === '#/') return 'boot';
    return 'page';
  };
  setInterval(() => {
    const now = { shown: shown(), hash: location.hash };
    const widget = document.querySelector('[data-testid="typing-speed-widget"]');
    if (widget) now.widget = widget.getAttribute('aria-checked');
    const text = JSON.stringify(now);
    if (text === last) return;
    last = text;
    host.invoke('probe_report', {report: now});
  }, 100);
})();`;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  scratch = mkdtempSync(path.join(tmpdir(), 'corvane-host-onboarding-'));
  writeFileSync(path.join(scratch, 'watcher.js'), WATCHER);
  env = { ...profile.env, DISPLAY: display.display };
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device', '--control-port', '0'], env);
  const ready = JSON.parse(await service.line((l) => l.startsWith('{')));
  control = async (method, route, body) => {
    const res = await fetch(`http://127.0.0.1:${ready.control_port}${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return res.json();
  };
});

after(async () => {
  await service?.stop();
  await display?.stop();
  await profile?.remove();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

/** The program with the watcher (and `scripts`) in its pages; `reports()` lists what it said so far. */
async function startHost(...scripts) {
  const args = [path.join(scratch, 'watcher.js'), ...scripts].flatMap((file) => ['--page-script', file]);
  const host = startProcess(bin('corvane-with-standins'), args, env);
  host.reports = () => host.lines.filter((l) => l.startsWith('{"')).map((l) => JSON.parse(l));
  host.showing = (match, what) =>
    eventually(() => host.reports().find(match), { ms: 30000, what: `${what} (${JSON.stringify(host.reports().slice(-3))} ${host.errors.slice(-3).join(' | ')})` });
  const [id] = await eventually(() => windowsNamed(display.display, TITLE).then((ids) => ids.length && ids), { ms: 30000, what: 'the main window' });
  await x(display.display, 'xdotool', 'windowactivate', '--sync', id);
  return host;
}

const keys = (...names) => x(display.display, 'xdotool', 'key', '--delay', '120', ...names);
const lastShown = (host) => host.reports().at(-1)?.shown;

const calledSince = async (seq, prefix) =>
  (await control('GET', '/calls')).calls.filter((c) => c.seq > seq && c.event === 'call' && c.method.startsWith(prefix));

const lastSeq = async () => (await control('GET', '/calls')).calls.at(-1)?.seq ?? 0;

const settings = () => path.join(profile.settingsDir, 'settings.json');
const onboardingComplete = () => existsSync(settings()) && JSON.parse(readFileSync(settings(), 'utf8')).onboarding_complete === true;

/** The page follows an attached Tallowmere's extra buttons as soon as it knows the device. */
const deviceSeen = (since) => eventually(async () => (await calledSince(since, 'device.auxButton.subscribe')).length > 0, { what: 'the page to see the Tallowmere' });

test('attaching a Tallowmere opens the setup; "Skip setup" records it and the next start shows the pages', async () => {
  let host = await startHost();
  try {
    await host.showing((r) => r.shown === 'page' && r.hash === '#/home', 'the home page');
    assert.equal(onboardingComplete(), false);
    await control('POST', '/devices/attach', {});
    await host.showing((r) => r.shown === 'setup:onboarding-welcome', 'the setup’s welcome');
    await screenshot(display.display, artifactPath('host-onboarding-welcome.png'));
    // On the welcome, with nothing focused, Shift+Tab reaches "Get started".
    await eventually(async () => {
      if (lastShown(host) === 'setup:onboarding-welcome') await keys('shift+Tab', 'Return');
      return eventually(() => lastShown(host) === 'setup:onboarding-keycaps', { ms: 2500, what: 'the keycaps step' });
    }, { ms: 30000, what: '"Get started"' });
    // The new step's title has the focus; "Skip setup" is the control before it.
    await keys('shift+Tab', 'Return');
    await host.showing((r) => r.shown === 'page', 'the pages after "Skip setup"');
    await eventually(onboardingComplete, { what: 'settings.json to record setup as complete' });
  } finally {
    assert.equal((await host.stop()).code, 0, host.errors.join('\n'));
  }

  const restarted = await lastSeq();
  host = await startHost();
  try {
    await host.showing((r) => r.shown === 'page' && r.hash === '#/overview', 'the overview');
    await deviceSeen(restarted);
    assert.deepEqual([...new Set(host.reports().map((r) => r.shown))].filter((s) => s !== 'boot'), ['page'], 'the setup opened again');
    assert.equal(onboardingComplete(), true);
    await screenshot(display.display, artifactPath('host-onboarding-next-start.png'));
  } finally {
    assert.equal((await host.stop()).code, 0, host.errors.join('\n'));
  }
});

// Goes to the preferences page once the overview shows and turns "Floating dial window" on.
const SWITCH_WIDGET_ON = `(async () => {
  const host = window.__CORVANE_HOST__;
  if (!host || host.windowLabel !== 'main') return;
  const until = async (find) => {
    for (let i = 0; i < 600; i++) {
      const found = find();
      if (found) return found;
      await new Promise((r) => setTimeout(r, 50));
    }
    return null;
  };
  if (!(await until(() => location.hash === '#/overview'))) return;
  location.hash = '#/preferences';
  (await until(() => document.querySelector('[data-testid="typing-speed-widget"][aria-checked="false"]')))?.click();
})();`;

test('"Floating dial window" on the preferences page opens the widget window', async () => {
  assert.equal(onboardingComplete(), true);
  writeFileSync(path.join(scratch, 'switch-widget-on.js'), SWITCH_WIDGET_ON);
  assert.deepEqual(await windowsNamed(display.display, WIDGET), []);
  const since = await lastSeq();
  const host = await startHost(path.join(scratch, 'switch-widget-on.js'));
  try {
    await host.showing((r) => r.hash === '#/preferences' && r.widget === 'true', 'the switch on');
    // Written behind the switch, which shows the change at once.
    await eventually(async () => (await calledSince(since, 'preferences.set')).length > 0, { what: 'the preference written' });
    assert.deepEqual((await calledSince(since, 'preferences.set')).map((c) => c.params), [{ typing_speed: { widget: true } }]);
    await eventually(async () => (await windowsNamed(display.display, WIDGET)).length === 1, { what: 'the widget window' });
    // Only for the picture: both windows have painted by then.
    await new Promise((r) => setTimeout(r, 1000));
    await screenshot(display.display, artifactPath('host-preferences-widget.png'));
  } finally {
    assert.equal((await host.stop()).code, 0, host.errors.join('\n'));
  }
});

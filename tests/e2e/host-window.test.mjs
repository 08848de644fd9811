// The host program in a real window under Xvfb, beside the service stand-in: the embedded UI in
// the main window, the page's host commands, the capability check, a second launch, and the
// window state across runs.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { transformWithOxc } from 'vite';
import { artifactPath } from './lib/browser.mjs';
import {
  bin, eventually, geometry, netWmState, privateProfile, screenshot, startDisplay, startProcess,
  startService, windowsNamed, x,
} from './lib/desktop.mjs';

const TITLE = 'Quillmoor Corvane';
const here = path.dirname(fileURLToPath(import.meta.url));

/** The page's own rule that tells the desktop from the web view's user agent. */
async function pagePlatformRule() {
  const file = path.resolve(here, '../../apps/corvane-ui/web/src/features/keymap/platform.ts');
  const { code } = await transformWithOxc(readFileSync(file, 'utf8'), file, { lang: 'ts' });
  return import(`data:text/javascript;base64,${Buffer.from(code).toString('base64')}`);
}
let display;
let profile;
let service;
let env;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  env = { ...profile.env, DISPLAY: display.display };
  service = await startService(env);
});

after(async () => {
  await service?.stop();
  await display?.stop();
  await profile?.remove();
});

/** The probe build of the program; answers it with the page's report once it has one. */
async function startHost() {
  const host = startProcess(bin('corvane-probe'), [], env);
  const line = await host.line((l) => l.startsWith('{"'), 30000).catch((error) => {
    throw new Error(`${error.message}\n${host.errors.join('\n')}`);
  });
  const [id] = await eventually(() => windowsNamed(display.display, TITLE).then((ids) => ids.length && ids),
    { what: 'the main window' });
  return { host, report: JSON.parse(line), id };
}

test('the main window opens on the embedded UI and its page reaches the host', async () => {
  const { host, report, id } = await startHost();
  try {
    assert.equal(report.window, 'main');
    assert.equal(report.rendered, true);
    assert.deepEqual(report.host_os, { value: 'linux' });
    const installId = readFileSync(path.join(profile.settingsDir, 'install-id'), 'utf8').trim();
    assert.match(installId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(report.install_id, { value: installId });
    const discovery = JSON.parse(readFileSync(service.ready.discovery, 'utf8'));
    assert.equal(discovery.ws_url, service.ready.ws_url);
    assert.deepEqual(report.endpoint, { value: { url: discovery.ws_url, token: discovery.token } });
    assert.deepEqual(report.acl, { error: 'Command plugin:window|set_size not allowed by ACL' });
    assert.deepEqual(report.not_found, { error: 'Command Host_os not found' });
    assert.deepEqual(report.listen, { value: 'function' });
    assert.deepEqual(report.window_state_file, { value: '.window-state.json' });
    assert.deepEqual(report.unavailable, { error: 'the sharekit plug-in is not available in this build yet' });
    assert.deepEqual(report.version, { value: '1.0.1' });
    // WebKitGTK names neither Windows nor Mac: pages offer the Linux wording (".desktop ID").
    assert.match(report.user_agent, /Linux/);
    assert.equal((await pagePlatformRule()).platformOfUserAgent(report.user_agent), 'other');
    assert.match(await netWmState(display.display, id), /_NET_WM_STATE_MAXIMIZED_VERT/);
    await screenshot(display.display, artifactPath('host-main-window.png'));

    // A second launch hands over and ends; the running window comes back from minimized.
    await x(display.display, 'xdotool', 'windowminimize', '--sync', id);
    await eventually(async () => (await netWmState(display.display, id)).includes('_NET_WM_STATE_HIDDEN'),
      { what: 'the window to minimize' });
    const second = startProcess(bin('corvane'), ['--from-a-second-launch'], env);
    const { code } = await second.exited;
    assert.equal(code, 0, second.errors.join('\n'));
    await eventually(async () => !(await netWmState(display.display, id)).includes('_NET_WM_STATE_HIDDEN'),
      { what: 'the main window to come back' });
    await eventually(async () => (await x(display.display, 'xdotool', 'getactivewindow')) === id,
      { what: 'the main window to take the focus' });
    assert.deepEqual(await windowsNamed(display.display, TITLE), [id], 'the second launch opened a window');
  } finally {
    assert.equal((await host.stop()).code, 0, host.errors.join('\n'));
  }
  const saved = JSON.parse(readFileSync(path.join(profile.settingsDir, '.window-state.json'), 'utf8'));
  assert.equal(saved.main.maximized, true);
  assert.equal('visible' in saved.main, false);
});

test('the window state is restored on the next start', async () => {
  const file = path.join(profile.settingsDir, '.window-state.json');
  writeFileSync(file, JSON.stringify({
    main: { width: 900, height: 640, x: 60, y: 50, maximized: false, decorated: true, fullscreen: false },
  }));
  const { host, id } = await startHost();
  try {
    assert.doesNotMatch(await netWmState(display.display, id), /MAXIMIZED/);
    const g = await geometry(display.display, id);
    assert.deepEqual({ width: g.width, height: g.height }, { width: 900, height: 640 });
    await screenshot(display.display, artifactPath('host-restored-window.png'));
    await x(display.display, 'xdotool', 'windowsize', '--sync', id, '1000', '700');
  } finally {
    assert.equal((await host.stop()).code, 0, host.errors.join('\n'));
  }
  const saved = JSON.parse(readFileSync(file, 'utf8'));
  assert.deepEqual({ width: saved.main.width, height: saved.main.height, maximized: saved.main.maximized },
    { width: 1000, height: 700, maximized: false });
});

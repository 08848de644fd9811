// Typing speed in the real windows under Xvfb with openbox: the service stand-in types a burst on
// its Tallowmere and the widget's needle swings off its rest peg (screenshot); set_menu_bar_wpm
// puts its reading beside the tray icon of a stand-in tray host.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { artifactPath } from './lib/browser.mjs';
import {
  bin, eventually, privateProfile, screenshot, startDisplay, startProcess, startSessionBus, startTrayHost, windowsNamed,
} from './lib/desktop.mjs';

const WIDGET = 'Typing speed';
const D = 'tallowmere-sim-1';
let display;
let profile;
let bus;
let service;
let env;
let control;
let trayHost;

async function controlCall(method, route, body) {
  const response = await fetch(`http://127.0.0.1:${control}${route}`, { method, body: body ? JSON.stringify(body) : undefined });
  return response.json();
}

const widgetReport = (match) => (l) => {
  if (!l.startsWith('{"')) return false;
  const report = JSON.parse(l);
  return report.window === 'typing-speed-widget' && match(report);
};

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  bus = await startSessionBus();
  env = { ...profile.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address };
  service = startProcess(bin('quillmoor-corvaned'), ['--control-port', '0'], env);
  control = JSON.parse(await service.line((l) => l.startsWith('{'))).control_port;
  // The service counts as registered at log-on, so the program keeps this instance.
  const marker = path.join(profile.env.XDG_DATA_HOME, 'Quillmoor', 'Corvane', 'autostart');
  mkdirSync(marker, { recursive: true });
  writeFileSync(path.join(marker, 'quillmoor-corvaned.autostart'), bin('quillmoor-corvaned'));
  trayHost = startTrayHost(env);
  await trayHost.line((l) => l === 'ready');
});

after(async () => {
  await trayHost?.stop();
  await service?.stop();
  bus?.child.kill('SIGTERM');
  await display?.stop();
  profile?.remove();
});

test('a burst on the Tallowmere swings the widget needle off its rest peg', async () => {
  const host = startProcess(bin('corvane-probe'), ['--needle-probe'], env);
  try {
    const { preferences } = await controlCall('GET', '/state');
    await controlCall('POST', '/documents/preferences', { value: { ...preferences.value, typing_speed: { ...preferences.value.typing_speed, widget: true } } });
    await eventually(() => windowsNamed(display.display, WIDGET).then((ids) => ids.length === 1), { what: 'the widget window' });
    const resting = await host.line(widgetReport((r) => typeof r.needle === 'number'), 30000);
    assert.ok(Math.abs(JSON.parse(resting).needle - -77.104) < 0.01, resting);
    // The widget follows the Tallowmere once its press feed is subscribed.
    await eventually(async () => (await controlCall('GET', '/state')).sessions.some((s) => s.subscriptions.some((x) => x.topic === 'device.keyPresses.event')),
      { ms: 20000, what: 'the widget to subscribe to key presses' });
    const { delivered } = await controlCall('POST', '/devices/typing', { device_id: D, stream: 'device.keyPresses', presses: 40, interval_ms: 60 });
    assert.ok(delivered >= 40, `delivered ${delivered}`);
    const swung = JSON.parse(await host.line(widgetReport((r) => typeof r.needle === 'number' && r.needle > -70), 30000));
    assert.ok(swung.needle > -70, JSON.stringify(swung));
    await screenshot(display.display, artifactPath('host-typing-speed-widget.png'));
  } finally {
    await host.stop();
  }
});

test('set_menu_bar_wpm puts "87 wpm" and "0 wpm" beside the tray icon, and null takes it away', async () => {
  const seen = trayHost.lines.length;
  const host = startProcess(bin('corvane-probe'), ['--menu-bar-probe'], env);
  try {
    await trayHost.line((l) => l.startsWith('registered org.kde.StatusNotifierItem-'));
    const report = JSON.parse(await host.line((l) => l.startsWith('{"') && 'menu_bar' in JSON.parse(l), 30000));
    assert.deepEqual(report.menu_bar, [{ value: null }, { value: null }, { value: null }]);
    const labels = await eventually(() => {
      const changes = trayHost.lines.slice(seen).filter((l) => l.startsWith('label '));
      return changes.length >= 3 && changes;
    }, { what: 'three label changes' });
    assert.deepEqual(labels, ['label 87 wpm', 'label 0 wpm', 'label ']);
    assert.equal(await trayHost.send('label', 'label'), 'label ');
  } finally {
    await host.stop();
  }
});

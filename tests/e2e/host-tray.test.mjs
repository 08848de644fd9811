// The program's tray icon on a private session bus with a stand-in tray host: the icon is
// taken, its menu lists the entries, closing the main window hides it into the tray, the window
// shortcut and a click on the icon surface it, "Start timer" travels through the page to the
// service stand-in, and "Quit" ends the program with 0.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  bin, eventually, privateProfile, startDisplay, startProcess, startSessionBus, startTrayHost, windowsNamed, x,
} from './lib/desktop.mjs';

const TITLE = 'Quillmoor Corvane';
let display;
let profile;
let bus;
let service;
let trayHost;
let env;
let control;

async function controlCall(method, path, body) {
  const response = await fetch(`http://127.0.0.1:${control}${path}`, {
    method, body: body ? JSON.stringify(body) : undefined,
  });
  return response.json();
}

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  bus = await startSessionBus();
  env = { ...profile.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address };
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device', '--control-port', '0'], env);
  control = JSON.parse(await service.line((l) => l.startsWith('{'))).control_port;
  // The service counts as already registered at log-on, so the program's bootstrap keeps this
  // instance (with its control channel) instead of replacing it.
  const marker = path.join(profile.env.XDG_DATA_HOME, 'Quillmoor', 'Corvane', 'autostart');
  mkdirSync(marker, { recursive: true });
  writeFileSync(path.join(marker, 'quillmoor-corvaned.autostart'), bin('quillmoor-corvaned'));
  trayHost = startTrayHost(env);
  await trayHost.line((l) => l === 'ready');
});

after(async () => {
  trayHost?.child.kill('SIGTERM');
  await service?.stop();
  bus?.child.kill('SIGTERM');
  await display?.stop();
  await profile?.remove();
});

test('the tray icon and the window shortcut surface the window; the menu forwards its actions and quits', async () => {
  // Answered by the stand-in only once, so the rule's disappearance shows the call arrived.
  await controlCall('POST', '/faults', { method: 'timer.start', result: {}, times: 1 });
  const host = startProcess(bin('corvane-probe'), ['--tray-device-items'], env);
  try {
    await host.line((l) => l.startsWith('{"'), 30000);
    await trayHost.line((l) => l.startsWith('registered org.kde.StatusNotifierItem-'));
    assert.equal(await trayHost.send('menu', 'menu '),
      'menu Open Quillmoor Corvane|Typing speed widget|---|Start timer|Pause timer|Reset timer|' +
      'Reset wordometer|Toggle Focus Profile|---|Quit');

    const [id] = await eventually(() => windowsNamed(display.display, TITLE).then((ids) => ids.length && ids),
      { what: 'the main window' });
    await x(display.display, 'xdotool', 'windowactivate', '--sync', id, 'key', 'alt+F4');
    await eventually(async () => (await windowsNamed(display.display, TITLE)).length === 0,
      { what: 'the main window to hide into the tray' });
    assert.equal(host.child.exitCode, null);

    // The window shortcut, a grab on the root window, brings it back from the tray.
    await x(display.display, 'xdotool', 'key', 'ctrl+alt+c');
    await eventually(async () => (await windowsNamed(display.display, TITLE)).length === 1,
      { what: 'Ctrl+Alt+C to surface the main window' });
    await x(display.display, 'xdotool', 'windowactivate', '--sync', id, 'key', 'alt+F4');
    await eventually(async () => (await windowsNamed(display.display, TITLE)).length === 0,
      { what: 'the main window to hide again' });

    assert.equal(await trayHost.send('activate', 'ok'), 'ok activate');
    await eventually(async () => (await windowsNamed(display.display, TITLE)).length === 1,
      { what: 'the main window to come back' });

    assert.equal(await trayHost.send('click Start timer', 'ok'), 'ok click Start timer');
    await eventually(async () => !JSON.stringify((await controlCall('GET', '/state')).faults ?? []).includes('timer.start'),
      { what: 'the page to call timer.start on the service' });

    assert.equal(await trayHost.send('click Quit', 'ok'), 'ok click Quit');
    assert.deepEqual(await host.exited, { code: 0, signal: null });
  } finally {
    await host.stop();
  }
});

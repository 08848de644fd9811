// A desktop whose tray starts after the program (common at log-in) and restarts later: the
// program, started with no tray on its private session bus, makes its icon once the tray host
// appears, and registers it again, with the menu it has by then, when the tray host comes back.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { bin, eventually, privateProfile, startDisplay, startProcess, startSessionBus, startTrayHost } from './lib/desktop.mjs';

let display;
let profile;
let bus;
let service;
let env;
let control;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  bus = await startSessionBus();
  env = { ...profile.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address };
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device', '--control-port', '0'], env);
  control = JSON.parse(await service.line((l) => l.startsWith('{'))).control_port;
});

after(async () => {
  await service?.stop();
  bus?.child.kill('SIGTERM');
  await display?.stop();
  await profile?.remove();
});

test('the icon appears with a tray that starts later, and again when the tray comes back', async () => {
  const host = startProcess(bin('corvane-probe'), [], env);
  let trayHost;
  try {
    await host.line((l) => l.startsWith('{"') && JSON.parse(l).window === 'main', 30000);
    assert.ok(host.errors.some((l) => l.includes('failed to build system tray; continuing without it')));

    trayHost = startTrayHost(env);
    await trayHost.line((l) => l.startsWith('registered org.kde.StatusNotifierItem-'));
    assert.equal(await trayHost.send('menu', 'menu '), 'menu Open Quillmoor Corvane|---|Quit');

    await fetch(`http://127.0.0.1:${control}/documents/known-devices`, {
      method: 'POST', body: JSON.stringify({ value: { tallowmere: true } }),
    });
    await eventually(async () => (await trayHost.send('menu', 'menu ')).split('|').length === 10, { what: 'the device items' });

    await trayHost.stop();
    trayHost = startTrayHost(env);
    await trayHost.line((l) => l.startsWith('registered org.kde.StatusNotifierItem-'));
    assert.equal((await trayHost.send('menu', 'menu ')).split('|').length, 10);
    assert.equal(await trayHost.send('click Quit', 'ok'), 'ok click Quit');
    assert.deepEqual(await host.exited, { code: 0, signal: null });
  } finally {
    await trayHost?.stop();
    await host.stop();
  }
});

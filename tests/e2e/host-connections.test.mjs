// The connections page in the real window under Xvfb, with a stand-in tray host on a private
// session bus: hiding the main window into the tray makes the page's document hidden and showing
// it again makes it visible, which is what pauses and resumes the slot poll.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { artifactPath } from './lib/browser.mjs';
import {
  bin, eventually, privateProfile, screenshot, startDisplay, startProcess, startSessionBus, startTrayHost, windowsNamed, x,
} from './lib/desktop.mjs';

const TITLE = 'Quillmoor Corvane';
let display;
let profile;
let bus;
let service;
let trayHost;
let env;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  bus = await startSessionBus();
  env = { ...profile.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address };
  mkdirSync(profile.settingsDir, { recursive: true });
  writeFileSync(path.join(profile.settingsDir, 'settings.json'), JSON.stringify({ onboarding_complete: true }));
  service = startProcess(bin('quillmoor-corvaned'), ['--control-port', '0'], env);
  await service.line((l) => l.startsWith('{'));
  // Registered at log-on already, so the program keeps this instance of the service.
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
  await profile?.remove();
});

test('hiding the window into the tray hides the document; showing it makes it visible again', async () => {
  const host = startProcess(bin('corvane-probe'), ['--visibility-probe'], env);
  const reports = () => host.lines.filter((l) => l.startsWith('{"')).map((l) => JSON.parse(l));
  const report = (visibility, count) =>
    eventually(() => reports().length >= count && reports()[count - 1].visibility === visibility && reports()[count - 1], {
      ms: 60000,
      what: `report ${count}: ${visibility}`,
    }).catch((error) => {
      throw new Error(`${error.message}\n${JSON.stringify(reports())}\n${host.errors.join('\n')}`);
    });
  try {
    const first = await report('visible', 1);
    assert.equal(first.slots, true, JSON.stringify(first));
    await trayHost.line((l) => l.startsWith('registered org.kde.StatusNotifierItem-'));
    await screenshot(display.display, artifactPath('host-connections.png'));

    const [id] = await eventually(() => windowsNamed(display.display, TITLE).then((ids) => ids.length && ids), { what: 'the main window' });
    await x(display.display, 'xdotool', 'windowactivate', '--sync', id, 'key', 'alt+F4');
    await eventually(async () => (await windowsNamed(display.display, TITLE)).length === 0, { what: 'the window to hide into the tray' });
    await report('hidden', 2);

    assert.equal(await trayHost.send('activate', 'ok'), 'ok activate');
    await eventually(async () => (await windowsNamed(display.display, TITLE)).length === 1, { what: 'the window to come back' });
    await report('visible', 3);
  } finally {
    await host.stop();
  }
});

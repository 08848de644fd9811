// The focused application on a real display: Xvfb with openbox, the host program, the service
// stand-in following the active window, and a second X client whose WM_CLASS is "tessarin" with
// a desktop entry naming it. The add-an-app dialog never captures this program's own window,
// captures Tessarin once it was in front, and adds it at the service.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { artifactPath } from './lib/browser.mjs';
import { bin, eventually, privateProfile, screenshot, startDisplay, startProcess, windowsNamed, x } from './lib/desktop.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const TITLE = 'Quillmoor Corvane';
let display;
let profile;
let service;
let control;
let env;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  env = { ...profile.env, DISPLAY: display.display };
  mkdirSync(profile.settingsDir, { recursive: true });
  writeFileSync(path.join(profile.settingsDir, 'settings.json'), JSON.stringify({ onboarding_complete: true }));
  // Only the service reads the fixture's desktop entries; the host keeps the system's folders.
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device', '--control-port', '0'], {
    ...env,
    XDG_DATA_DIRS: path.join(here, 'fixtures', 'desktop-entries'),
  });
  const ready = JSON.parse(await service.line((l) => l.startsWith('{')));
  control = async (route, body) =>
    (await fetch(`http://127.0.0.1:${ready.control_port}${route}`, body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) })).json();
  // Writer actions are a Tallowmere's page: without one the frame sends the window elsewhere.
  await control('/devices/attach', {});
});

after(async () => {
  await service?.stop();
  await display?.stop();
  await profile?.remove();
});

test('the dialog captures the application in front by its WM_CLASS, never this program', async () => {
  const host = startProcess(bin('corvane-probe'), ['--writer-probe'], env);
  const other = startProcess('xmessage', ['-name', 'tessarin', '-title', 'Tessarin', 'Tessarin'], env);
  const reports = () => host.lines.filter((l) => l.startsWith('{"')).map((l) => JSON.parse(l));
  try {
    const [main] = await eventually(() => windowsNamed(display.display, TITLE).then((ids) => ids.length && ids), { ms: 60000, what: 'the main window' });
    assert.match(await x(display.display, 'xprop', '-id', main, 'WM_CLASS'), /^WM_CLASS\(STRING\) = "[^"]+", "com\.pembertal\.quillmoor-corvane"$/);

    const [second] = await eventually(() => windowsNamed(display.display, 'Tessarin').then((ids) => ids.length && ids), { what: 'the second client' });
    await x(display.display, 'xdotool', 'set_window', '--classname', 'tessarin', '--class', 'tessarin', second);
    assert.equal(await x(display.display, 'xprop', '-id', second, 'WM_CLASS'), 'WM_CLASS(STRING) = "tessarin", "tessarin"');

    await x(display.display, 'xdotool', 'windowactivate', '--sync', main);
    await eventually(async () => (await control('/state')).focused_app?.bundle_id === 'com.pembertal.quillmoor-corvane', { what: 'the main window in front' });
    await eventually(() => reports().some((r) => r.captured === 'No app captured. Switch to another app and return.'), {
      ms: 60000,
      what: `the dialog (${host.errors.slice(-5).join(' | ')})`,
    });

    await x(display.display, 'xdotool', 'windowactivate', '--sync', second);
    await eventually(async () => (await control('/state')).focused_app?.name === 'Tessarin', { what: 'Tessarin in front' });
    await x(display.display, 'xdotool', 'windowactivate', '--sync', main);
    const added = await eventually(() => reports().find((r) => 'added' in r), { what: 'the added application' });
    assert.deepEqual(
      reports().map((r) => r.captured ?? `added ${r.added}`),
      ['No app captured. Switch to another app and return.', 'Tessarin', 'added Tessarin'],
    );
    assert.equal(added.added, 'Tessarin');
    const asked = (await control('/calls')).calls.filter((c) => c.event === 'call' && c.method === 'catalog.getApp').map((c) => c.params);
    assert.deepEqual(asked, [{ bundle_id: 'tessarin' }]);
    await screenshot(display.display, artifactPath('host-writer-actions-added.png'));
  } finally {
    await other.stop();
    assert.equal((await host.stop()).code, 0, host.errors.join('\n'));
  }
});

// A writing device's page in the real window under Xvfb, beside the service stand-in: the web
// view tells the page it runs on neither Windows nor macOS, and "Open drive →" on the stand-in's
// mount path (no such mount here) shows the host's refusal in the page's toast.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { transformWithOxc } from 'vite';
import { artifactPath } from './lib/browser.mjs';
import { bin, privateProfile, screenshot, startDisplay, startProcess } from './lib/desktop.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const M = 'marrowin-sim-1';
let display;
let profile;
let service;
let env;

/** The page's own module that reads the platform from the web view's user agent. */
async function hostOpeners() {
  const file = path.resolve(here, '../../apps/corvane-ui/web/src/app/host-openers.ts');
  const { code } = await transformWithOxc(readFileSync(file, 'utf8').replace(/^import .*$/m, 'const hostCall = () => null;'), file, { lang: 'ts' });
  return import(`data:text/javascript;base64,${Buffer.from(code).toString('base64')}`);
}

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  env = { ...profile.env, DISPLAY: display.display };
  // Setup is done, so the program opens on its pages.
  mkdirSync(profile.settingsDir, { recursive: true });
  writeFileSync(path.join(profile.settingsDir, 'settings.json'), JSON.stringify({ onboarding_complete: true }));
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device', '--writing-device', 'marrowin', '--control-port', '0'], env);
  const ready = JSON.parse(await service.line((l) => l.startsWith('{')));
  const res = await fetch(`http://127.0.0.1:${ready.control_port}/devices/update`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ device_id: M, changes: { mode: 'mass-storage', mount_path: '/media/writer/MARROWIN' } }),
  });
  assert.equal(res.status, 200);
});

after(async () => {
  await service?.stop();
  await display?.stop();
  await profile?.remove();
});

test('the drive button hands the mount path to the host, whose refusal the page shows', async () => {
  const host = startProcess(bin('corvane-probe'), [`--drive-probe=${M}`], env);
  try {
    const report = JSON.parse(
      await host.line((l) => l.startsWith('{"'), 60000).catch((error) => {
        throw new Error(`${error.message}\n${host.errors.join('\n')}`);
      }),
    );
    const { hostPlatform, canOpenBluetoothSettings } = await hostOpeners();
    assert.equal(hostPlatform(report.user_agent), 'other');
    assert.equal(canOpenBluetoothSettings(hostPlatform(report.user_agent)), false);
    assert.match(report.banner ?? '', /^Marrowin is showing as a USB drive on this computer at \/media\/writer\/MARROWIN\. /);
    assert.match(report.toast ?? '', /^Couldn’t open the drive: refusing to open a path outside a removable volume\./);
    await screenshot(display.display, artifactPath('host-device-live-drive.png'));
  } finally {
    assert.equal((await host.stop()).code, 0, host.errors.join('\n'));
  }
});

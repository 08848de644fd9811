// The main window repairs its service by itself: the real program under Xvfb beside the service
// stand-in, placed and registered as scripts/run does. The stand-in is killed with SIGKILL; the
// window shows the not-connected banner, about five seconds later the host starts a new service
// without a click, and the banner goes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { artifactPath } from './lib/browser.mjs';
import { bin, eventually, privateProfile, screenshot, startDisplay, startProcess } from './lib/desktop.mjs';

const NOT_CONNECTED = 'Not connected to Corvane’s background service';
let display;
let profile;
let env;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  env = { ...profile.env, DISPLAY: display.display };
  mkdirSync(profile.settingsDir, { recursive: true });
  writeFileSync(path.join(profile.settingsDir, 'settings.json'), JSON.stringify({ onboarding_complete: true }));
});

after(async () => {
  // The web view's helpers outlive the program for a moment and still write their caches.
  if (profile) await eventually(() => processesOfProfile().length === 0, { ms: 20000, what: 'the profile to be let go' }).catch(() => {});
  await display?.stop();
  profile?.remove();
});

/** Ids of the processes of this test's profile (found by its private folders), or only of `program`. */
function processesOfProfile(program = null) {
  const mark = `XDG_RUNTIME_DIR=${profile.env.XDG_RUNTIME_DIR}`;
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        if (program !== null && readlinkSync(`/proc/${pid}/exe`) !== program) return false;
        return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(mark);
      } catch {
        return false;
      }
    })
    .map(Number);
}

/** This profile's service processes: the launcher, by its program. */
const servicesOfProfile = () => processesOfProfile(bin('quillmoor-corvaned'));

const discoveryFile = () => path.join(profile.env.XDG_DATA_HOME, 'Pembertal', 'Quillmoor Corvane', 'data', 'ipc-discovery.json');

test('after kill -9 of the service the banner shows, a repair starts a new service about 5 s later, and the banner goes', async () => {
  const service = startProcess(bin('quillmoor-corvaned'), ['--no-device'], env);
  const ready = JSON.parse(await service.line((l) => l.startsWith('{')));
  const host = startProcess(bin('corvane-probe'), ['--banner-probe'], env);
  const reports = () =>
    host.lines
      .filter((l) => l.startsWith('{'))
      .map((l) => JSON.parse(l))
      .filter((r) => 'banner' in r);
  try {
    await eventually(() => reports().some((r) => r.banner === null), { ms: 60000, what: 'the frame without a banner' }).catch((error) => {
      throw new Error(`${error.message}\n${host.lines.join("\n")}\n${host.errors.join("\n")}`);
    });
    const killedAt = Date.now();
    service.child.kill('SIGKILL');
    await service.exited;
    const shown = await eventually(() => reports().find((r) => r.banner === NOT_CONNECTED), { ms: 20000, what: 'the not-connected banner' });
    await screenshot(display.display, artifactPath('host-service-repair-banner.png'));
    const cleared = await eventually(() => reports().find((r) => r.banner === null && r.at > shown.at), { ms: 60000, what: 'the banner to go' }).catch((error) => {
      const record = existsSync(discoveryFile()) ? readFileSync(discoveryFile(), 'utf8') : 'none';
      throw new Error(
        `${error.message}\nservices: ${servicesOfProfile()}; discovery: ${record}; reports: ${JSON.stringify(reports())}\n` +
          host.errors.filter((l) => /daemon|service|repair/i.test(l)).join('\n'),
      );
    });
    const repairedAfter = cleared.at - killedAt;
    assert.ok(repairedAfter >= 4500, `the service came back ${repairedAfter} ms after the kill, before the repair was due`);
    // A new service, started by the host, wrote a new discovery record.
    assert.ok(existsSync(discoveryFile()));
    assert.notEqual(JSON.parse(readFileSync(discoveryFile(), 'utf8')).ws_url, ready.ws_url);
    assert.equal(servicesOfProfile().length, 1);
    await screenshot(display.display, artifactPath('host-service-repair-back.png'));
  } finally {
    await host.stop();
    for (const pid of servicesOfProfile()) process.kill(pid, 'SIGTERM');
    await eventually(() => servicesOfProfile().length === 0, { ms: 10000, what: 'the repaired service to stop' });
  }
});

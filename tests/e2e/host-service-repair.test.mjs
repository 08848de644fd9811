// The main window repairs its service by itself: the real program under Xvfb beside the service
// stand-in, placed and registered as scripts/run does. The stand-in is killed with SIGKILL; the
// window shows the not-connected banner, about five seconds later the host starts a new service
// without a click, and the banner goes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { artifactPath } from './lib/browser.mjs';
import { bin, eventually, privateProfile, screenshot, startDisplay, startProcess } from './lib/desktop.mjs';
import { processesUsing } from './lib/teardown.mjs';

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
  await display?.stop();
  await profile?.remove();
});

/** This profile's service processes: the launcher, found by its program among the profile's processes. */
function servicesOfProfile() {
  const program = bin('quillmoor-corvaned');
  return processesUsing(profile.root).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === program;
    } catch {
      return false;
    }
  });
}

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

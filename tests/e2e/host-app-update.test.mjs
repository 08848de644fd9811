// The test build of the program in a real window under Xvfb, its updater sent to the update
// feed stand-in (a CA and a signing key made for this run): the update commands through the real
// dispatcher reach the channel's address, a channel switch moves the check to the beta feed, and
// the about page's "Check for Updates…" offers the beta that the feed serves.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { artifactPath } from './lib/browser.mjs';
import { bin, privateProfile, screenshot, startDisplay, startProcess } from './lib/desktop.mjs';
import { demoFeed, makeKeyPair } from '../../tools/standins/sign-release.mjs';
import { startUpdateFeed } from '../../tools/standins/update-feed.mjs';

const standins = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../tools/standins');
// The feed host of a default build; the test build reaches it at the stand-in.
const FEED_HOST = 'updates.pembertal.com';

let display;
let profile;
let scratch;
let feed;
let key;
let service;
let env;
const requests = [];

// Calls the update commands in order, then opens the about page and presses its button.
const DRIVER = `(async () => {
  const host = window.__CORVANE_HOST__;
  if (!host || host.windowLabel !== 'main') return;
  const report = (stage, extra = {}) => host.invoke('probe_report', {report: {stage, ...extra}});
  const until = async (check, ms = 30000) => {
    const end = Date.now() + ms;
    while (!check()) { if (Date.now() > end) return false; await new Promise((r) => setTimeout(r, 50)); }
    return true;
  };
  const answer = (command, args) => host.invoke(command, args).then((value) => ({value}), (error) => ({error: String(error)}));
  if (!(await until(() => location.hash === '#/home'))) return report('no-landing');
  const answers = [];
  answers.push(await answer('current_manifest_url'));
  answers.push(await answer('check_app_update'));
  answers.push(await answer('set_update_channel', {channel: 'beta'}));
  answers.push(await answer('get_update_settings'));
  answers.push(await answer('check_app_update'));
  answers.push(await answer('app_update_recovery_state'));
  location.hash = '#/about';
  const button = () => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Check for Updates…');
  if (!(await until(button))) return report('no-about', {answers});
  button().click();
  const offered = await until(() => document.body.textContent.includes('Update available: Quillmoor Corvane 1.1.0-beta.1'));
  const toast = [...document.querySelectorAll('[data-testid=toast]')].map((t) => t.textContent).join(' | ');
  await report(offered ? 'offered' : 'not-offered', {answers, toast});
})();`;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  scratch = mkdtempSync(path.join(tmpdir(), 'corvane-host-update-'));
  execFileSync('bash', [path.join(standins, 'make-test-ca.sh'), path.join(scratch, 'ca'), FEED_HOST]);
  key = makeKeyPair();
  demoFeed(path.join(scratch, 'feed'), FEED_HOST, key);
  feed = await startUpdateFeed({
    cert: readFileSync(path.join(scratch, 'ca', 'server.pem')),
    key: readFileSync(path.join(scratch, 'ca', 'server.key')),
    root: path.join(scratch, 'feed'),
    onRequest: (p) => requests.push(p),
  });
  env = { ...profile.env, DISPLAY: display.display };
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device'], env);
});

after(async () => {
  await service?.stop();
  await feed?.close();
  await display?.stop();
  await profile?.remove();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test('the update commands and the manual check reach the feed through the real updater', async () => {
  const script = path.join(scratch, 'driver.js');
  writeFileSync(script, DRIVER);
  const host = startProcess(
    bin('corvane-with-standins'),
    ['--updater-ca', path.join(scratch, 'ca', 'ca.pem'), '--updater-connect-to', `${FEED_HOST}:443:127.0.0.1:${feed.port}`,
      '--updater-pubkey', key.pubkey, '--page-script', script],
    env,
  );
  try {
    const isReport = (l) => {
      try {
        return 'stage' in JSON.parse(l);
      } catch {
        return false;
      }
    };
    const line = await host.line(isReport, 90_000).catch((error) => {
      throw new Error(`${error.message}\n${host.lines.join('\n')}\n${host.errors.join('\n')}`);
    });
    const report = JSON.parse(line);
    await new Promise((r) => setTimeout(r, 1500));  // the window paints what the page shows
    await screenshot(display.display, artifactPath('host-app-update-offer.png'));
    assert.equal(report.stage, 'offered', JSON.stringify(report));
    assert.deepEqual(report.answers, [
      { value: `https://${FEED_HOST}/corvane/release/manifest.json` },
      { value: { kind: 'available', version: '1.0.2', notes: 'Quillmoor Corvane 1.0.2\n\n- Steadier Bluetooth pairing\n- Faster draft sync', critical: false } },
      { value: null },
      { value: { schema_version: 1, channel: 'beta', notify_before_install: true, deferred_until: null, first_offered_at: null } },
      { value: { kind: 'available', version: '1.1.0-beta.1', notes: 'Beta 1 of 1.1.0: the new firmware page.', critical: false } },
      { value: null },
    ]);
    assert.match(report.toast, /Update available: Quillmoor Corvane 1\.1\.0-beta\.1 — Beta 1 of 1\.1\.0: the new firmware page\./);
    // Beside the driver's three checks, the page's automatic check at start asks the feed of
    // whichever channel is set by then.
    assert.equal(requests.length, 4, JSON.stringify(requests));
    assert.equal(requests[0], '/corvane/release/manifest.json');
    assert.deepEqual(requests.slice(-2), ['/corvane/beta/manifest.json', '/corvane/beta/manifest.json']);
    const written = readFileSync(path.join(profile.settingsDir, 'update-settings.json'), 'utf8');
    assert.equal(written, '{\n  "schema_version": 1,\n  "channel": "beta",\n  "notify_before_install": true,\n  "deferred_until": null,\n  "first_offered_at": null\n}');
  } finally {
    await host.stop();
  }
});

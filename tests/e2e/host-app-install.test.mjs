// An installed program replacing itself, in real windows under Xvfb: the test build packed at
// this build's version (1.0.1) and installed into a private profile's install root, the same
// program built at 1.0.2 (build/next, from the compiler cache) signed and served by the update
// feed stand-in. A tampered archive changes nothing; the signed one installs, 1.0.1 ends with
// code 0, 1.0.2 starts from `current`, connects and confirms the update. With a service that
// refuses 1.0.2, `rollback_app_update` brings 1.0.1 back and the record says it was attempted.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, readlinkSync, rmSync, writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { artifactPath } from './lib/browser.mjs';
import { buildDir, eventually, privateProfile, screenshot, startDisplay, startProcess } from './lib/desktop.mjs';
import { processesUsing } from './lib/teardown.mjs';
import { startUpdateFeed } from '../../tools/standins/update-feed.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const standins = path.join(repo, 'tools/standins');
const FEED_HOST = 'updates.pembertal.com';
const NEXT = '1.0.2';
const nextBuild = path.join(path.dirname(buildDir), 'next');
const programs = ['corvane-with-standins', 'quillmoor-corvaned', 'quillmoor-focus-watcher'];

let display;
let scratch;
let feed;
let pubkey;
let packages;

// The page script of every start, whichever version runs it: 1.0.1 installs the update unless
// the channel says a rollback already happened; 1.0.2 reports once the update is confirmed, or
// (ROLLBACK) marks the channel and rolls back at once.
const driver = (rollback) => `(async () => {
  const host = window.__CORVANE_HOST__;
  if (!host || host.windowLabel !== 'main') return;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const answer = (command, args) => host.invoke(command, args).then((value) => ({value}), (error) => ({error: String(error)}));
  const report = (stage, extra = {}) => host.invoke('probe_report', {report: {stage, version, ...extra}});
  const version = (await answer('plugin:app|version')).value;
  const channel = (await answer('get_update_channel')).value;
  if (version === '${NEXT}') {
    if (${rollback}) {
      await answer('set_update_channel', {channel: 'beta'});
      await report('rolling-back');
      return report('rollback-failed', await answer('rollback_app_update'));
    }
    let state;
    for (let i = 0; i < 600; i++) {
      state = (await answer('app_update_recovery_state')).value;
      if (state === null) break;
      await sleep(100);
    }
    return report('updated', {recovery: state});
  }
  if (channel === 'beta') return report('rolled-back');
  for (let i = 0; i < 600 && !/^#\\/(home|overview)/.test(location.hash); i++) await sleep(100);
  let failure = null;
  for (let i = 0; i < 300; i++) {
    await answer('check_app_update');
    await report('installing');
    const done = await answer('install_app_update', {firmwareUpdateInFlight: false});
    if (done.error && done.error !== failure) {
      failure = done.error;
      await report('install-failed', {error: failure});
    }
    await sleep(500);
  }
})();`;

const pack = (build, out) =>
  execFileSync(path.join(repo, 'scripts/package'),
    ['--build', build, '--program', 'corvane-with-standins', '--no-build', '--key', path.join(scratch, 'key'), '--out', out],
    { stdio: ['ignore', 'ignore', 'inherit'] });

before(async () => {
  // The next version, from the compiler cache: only its program folder's programs.
  execFileSync(path.join(repo, 'scripts/build'), [nextBuild, ...programs],
    { env: { ...process.env, CORVANE_VERSION: NEXT }, stdio: ['ignore', 'ignore', 'inherit'] });
  display = await startDisplay();
  scratch = mkdtempSync(path.join(tmpdir(), 'corvane-host-install-'));
  execFileSync('bash', [path.join(standins, 'make-test-ca.sh'), path.join(scratch, 'ca'), FEED_HOST]);
  pubkey = JSON.parse(execFileSync('node', [path.join(standins, 'sign-release.mjs'), 'keygen', path.join(scratch, 'key')])).pubkey;
  packages = { current: path.join(scratch, 'current'), next: path.join(scratch, 'next') };
  pack(buildDir, packages.current);
  pack(nextBuild, packages.next);
  feed = await startUpdateFeed({
    cert: readFileSync(path.join(scratch, 'ca', 'server.pem')),
    key: readFileSync(path.join(scratch, 'ca', 'server.key')),
    root: path.join(scratch, 'feed'),
    onRequest: () => {},
  });
});

after(async () => {
  await feed?.close();
  await display?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const archiveName = (version) => `corvane-${version}-linux-x86_64.tar.gz`;

// The feed: 1.0.2 on the release channel, this version for a rollback on both channels.
function publish(version, { tampered = false } = {}) {
  const root = path.join(scratch, 'feed');
  mkdirSync(path.join(root, 'files'), { recursive: true });
  for (const [dir, v] of [[packages.next, NEXT], [packages.current, version]]) {
    const bytes = readFileSync(path.join(dir, archiveName(v)));
    if (tampered && v === NEXT) bytes[bytes.length >> 1] ^= 1;
    writeFileSync(path.join(root, 'files', archiveName(v)), bytes);
  }
  const put = (where, from) => {
    mkdirSync(path.dirname(path.join(root, where)), { recursive: true });
    copyFileSync(path.join(from, 'release.json'), path.join(root, where));
  };
  put('corvane/release/manifest.json', packages.next);
  for (const channel of ['release', 'beta']) put(`corvane/${channel}/versions/${version}/manifest.json`, packages.current);
}

// A new user's profile with this build installed, and its first start from `current`.
async function installAndStart(rollback, serviceArgs) {
  const profile = privateProfile();
  rmSync(path.join(profile.env.XDG_DATA_HOME, 'Quillmoor', 'Corvane', 'autostart'), { recursive: true, force: true });
  const root = path.join(profile.env.XDG_DATA_HOME, 'Quillmoor', 'Corvane', 'app');
  const release = JSON.parse(readFileSync(path.join(packages.current, 'release.json'), 'utf8'));
  execFileSync(path.join(buildDir, 'bin', 'corvane-first-install'),
    [path.join(packages.current, archiveName(release.version)), release.version,
      release.platforms['linux-x86_64'].signature, pubkey, root]);
  const script = path.join(profile.root, 'driver.js');
  writeFileSync(script, driver(rollback));
  // The service the program starts itself takes these options.
  const env = { ...profile.env, DISPLAY: display.display, CORVANE_SERVICE_SIM_ARGS: serviceArgs };
  const first = startProcess(path.join(root, 'current', 'corvane'),
    ['--updater-ca', path.join(scratch, 'ca', 'ca.pem'), '--updater-connect-to', `${FEED_HOST}:443:127.0.0.1:${feed.port}`,
      '--updater-pubkey', pubkey, '--page-script', script],
    env);
  const stage = (name, version) => first.line((l) => {
    try {
      const r = JSON.parse(l);
      return r.stage === name && r.version === version;
    } catch {
      return false;
    }
  }, 120_000).then(JSON.parse).catch((error) => {
    throw new Error(`${error.message}\n${first.lines.join('\n')}\n${first.errors.slice(-40).join('\n')}`);
  });
  const currentFolder = () => readlinkSync(path.join(root, 'current'));
  // Every program of this profile (the relaunched ones are nobody's children), by their ids.
  const end = async () => {
    for (const pid of processesUsing(profile.root)) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // ended meanwhile
      }
    }
    await profile.remove();
  };
  return { profile, root, first, stage, currentFolder, end };
}

test('a tampered update changes nothing; the signed one replaces 1.0.1 and confirms itself', async () => {
  publish('1.0.1', { tampered: true });
  const run = await installAndStart(false, '--no-device');
  try {
    const installedFolder = run.currentFolder();
    assert.match(installedFolder, /^versions\/1\.0\.1-[0-9a-f]+$/);
    const refused = await run.stage('install-failed', '1.0.1');
    assert.match(refused.error, /^couldn't download the Corvane update: /);
    assert.equal(run.currentFolder(), installedFolder);

    publish('1.0.1');
    const updated = await run.stage('updated', NEXT);
    assert.deepEqual(await run.first.exited, { code: 0, signal: null });
    assert.equal(updated.recovery, null);
    assert.match(run.currentFolder(), /^versions\/1\.0\.2-[0-9a-f]+$/);
    // The folder that ran before is kept for now.
    assert.ok(readFileSync(path.join(run.root, installedFolder, 'corvane')).length > 0);
    assert.throws(() => readFileSync(path.join(run.profile.settingsDir, 'app-update-recovery.json')), { code: 'ENOENT' });
    await new Promise((r) => setTimeout(r, 1000));
    await screenshot(display.display, artifactPath('host-app-install-updated.png'));
  } finally {
    await run.end();
  }
});

test('with a service that refuses 1.0.2, the rollback brings 1.0.1 back', async () => {
  publish('1.0.1');
  const run = await installAndStart(true, '--no-device --supported-max 1.0.1');
  try {
    // The record as the rollback leaves it, before 1.0.1 connects and confirms itself healthy.
    const recordFile = path.join(run.profile.settingsDir, 'app-update-recovery.json');
    // The record is rewritten in place: a read in the middle of a write is skipped.
    const records = new Set();
    const watch = setInterval(() => {
      try {
        records.add(JSON.stringify(JSON.parse(readFileSync(recordFile, 'utf8'))));
      } catch {
        // not there, or being written
      }
    }, 20);
    try {
      await run.stage('rolling-back', NEXT);
      await run.stage('rolled-back', '1.0.1');
    } finally {
      clearInterval(watch);
    }
    assert.match(run.currentFolder(), /^versions\/1\.0\.1-[0-9a-f]+$/);
    assert.deepEqual([...records].map((r) => JSON.parse(r)), [
      { fromVersion: '1.0.1', toVersion: NEXT, attempted: false },
      { fromVersion: '1.0.1', toVersion: NEXT, attempted: true },
    ]);
  } finally {
    await run.end();
  }
});

// Crash reports of the program in a real window, sent to the ingest stand-in with crash reports
// allowed in the service's preferences: an uncaught page error, a render failure with its
// recovery screen and reload, and a SIGSEGV of the host, delivered by its next start.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { artifactPath } from './lib/browser.mjs';
import { bin, eventually, privateProfile, screenshot, startDisplay, startProcess, startService } from './lib/desktop.mjs';
import { removeWhenUnused } from './lib/teardown.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const standins = path.resolve(here, '../../tools/standins');
const INGEST_HOST = 'crash.corvane.test';
const INGEST_KEY = '0123456789abcdef0123456789abcdef';
const RECOVERY_TEXT = 'Corvane couldn\u2019t finish rendering this screen. Reload to retry. If the error persists, restart Corvane.';

/** The ingest stand-in under its host name; `events()` answers the bodies it took so far. */
async function startIngest() {
  const dir = mkdtempSync(path.join(tmpdir(), 'corvane-e2e-ingest-'));
  execFileSync('bash', [path.join(standins, 'make-test-ca.sh'), dir, INGEST_HOST]);
  const child = spawn(process.execPath, [path.join(standins, 'crash-ingest.mjs'), '--cert', path.join(dir, 'server.pem'),
    '--key', path.join(dir, 'server.key'), '--ingest-key', INGEST_KEY, '--project', '7'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  createInterface({ input: child.stdout }).on('line', (l) => lines.push(JSON.parse(l)));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const ready = await eventually(() => lines.find((l) => l.event === 'ready'), { what: 'the ingest stand-in' });
  return {
    programArgs: ['--crash-endpoint', `https://${INGEST_KEY}@${INGEST_HOST}/7`, '--crash-ca', path.join(dir, 'ca.pem'),
      '--crash-connect-to', `${INGEST_HOST}:443:127.0.0.1:${ready.port}`],
    events: () => lines.filter((l) => l.event === 'accepted').map((l) => l.body),
    async stop() {
      child.kill('SIGTERM');
      await exited;
      await removeWhenUnused(dir);
    },
  };
}

const mechanism = (body) => body.exception?.values?.[0]?.mechanism?.type;
const typed = (events, type) => events.filter((body) => mechanism(body) === type);

/** Every "fatal-" file under the profile's folders. */
function records(root) {
  return readdirSync(root, { recursive: true }).filter((name) => path.basename(String(name)).startsWith('fatal-'));
}

/** The program's first report that has `key`, parsed; its output when none comes. */
async function reportOf(program, key) {
  const has = (l) => {
    try {
      return key in JSON.parse(l);
    } catch {
      return false;
    }
  };
  const line = await program.line(has, 60000).catch((error) => {
    throw new Error(`${error.message}\n${program.lines.join('\n')}\n${program.errors.slice(-40).join('\n')}`);
  });
  return JSON.parse(line);
}

let display;
let profile;
let service;
let ingest;
let env;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  env = { ...profile.env, DISPLAY: display.display };
  mkdirSync(profile.settingsDir, { recursive: true });
  writeFileSync(path.join(profile.settingsDir, 'preferences.json'),
    JSON.stringify({ schema_version: 1, telemetry: { crash_reports: true, usage_telemetry: false } }));
  service = await startService(env);
  ingest = await startIngest();
});

after(async () => {
  await ingest?.stop();
  await service?.stop();
  await display?.stop();
  await profile?.remove();
});

test('page errors, a render failure and a host crash reach the ingest scrubbed', async () => {
  const crashing = startProcess(bin('corvane-probe'), ['--crash-probe', ...ingest.programArgs], env);
  let screen;
  try {
    screen = await reportOf(crashing, 'message');
    await screenshot(display.display, artifactPath('host-render-failure.png'));
    assert.equal(screen.heading, 'Something went wrong', JSON.stringify(screen));
    assert.equal(screen.button, 'Reload Corvane');
    assert.ok(screen.alert.includes(RECOVERY_TEXT), screen.alert);
    // "Reload Corvane" reloads: the page renders afresh, then the probe crashes the host.
    const reloaded = await reportOf(crashing, 'reloaded');
    assert.equal(reloaded.rendered, true);
    const { signal } = await crashing.exited;
    assert.equal(signal, 'SIGSEGV', crashing.errors.join('\n'));
  } finally {
    await crashing.stop();
  }
  assert.equal(records(profile.root).filter((n) => n.endsWith('.record')).length, 1);
  assert.equal(typed(ingest.events(), 'signal').length, 0, 'sent before the next start');

  const next = startProcess(bin('corvane-probe'), ingest.programArgs, env);
  let report;
  try {
    report = await reportOf(next, 'install_id');
    // The page's two events may have waited in the outbox for this start too.
    await eventually(() => ['signal', 'ui.onerror', 'ui.react'].every((type) => typed(ingest.events(), type).length),
      { ms: 30000, what: 'the SIGSEGV and the page events' });
  } finally {
    await next.stop();
  }
  assert.deepEqual(records(profile.root), []);

  const events = ingest.events();
  const [onerror] = typed(events, 'ui.onerror');
  const [react] = typed(events, 'ui.react');
  const [crash] = typed(events, 'signal');
  assert.ok(onerror && react && crash, JSON.stringify(events.map(mechanism)));
  assert.equal(typed(events, 'signal').length, 1);
  assert.equal(onerror.exception.values[0].type, 'TypeError');
  assert.match(onerror.exception.values[0].value, /^<redacted:[0-9a-f]{8}>$/);
  assert.equal(crash.exception.values[0].type, 'SIGSEGV');
  assert.ok(crash.exception.values[0].stacktrace.frames.some((f) => f.function?.includes('write_through_null')),
    JSON.stringify(crash.exception.values[0].stacktrace.frames));

  const token = JSON.parse(readFileSync(service.ready.discovery, 'utf8')).token;
  for (const body of events) {
    assert.deepEqual(body.tags, { install_id: report.install_id.value });
    assert.deepEqual(Object.keys(body.contexts ?? {}), ['os']);
    const text = JSON.stringify(body);
    for (const leak of [screen.message, token, 'probe-user', profile.root, 'probe render failure'])
      assert.ok(!text.includes(leak), `${mechanism(body)} holds ${leak}`);
    for (const frame of body.exception.values[0].stacktrace?.frames ?? []) {
      assert.ok(!frame.abs_path && !String(frame.filename ?? '').includes('/'), JSON.stringify(frame));
    }
  }
});

// The build flags and the save dialog in the real window under Xvfb: the shipped flavour answers
// false three times over while its internal twin answers true; the export's save dialog, driven
// by XTest, writes the text to the path typed into it, and Escape writes nothing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { artifactPath } from './lib/browser.mjs';
import { bin, buildDir, eventually, privateProfile, screenshot, startDisplay, startProcess, startService, startSessionBus, windowsNamed, x } from './lib/desktop.mjs';

const DIALOG = 'Export frames';
let display;
let profile;
let bus;
let service;
let env;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  bus = await startSessionBus();
  env = { ...profile.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address };
  service = await startService(env);
});

after(async () => {
  await service?.stop();
  bus?.child.kill('SIGTERM');
  await display?.stop();
  await profile?.remove();
});

// The shipped flavour is this build's own setting (off unless configured otherwise).
const cache = readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
const setting = (name) => new RegExp(`^${name}:BOOL=(ON|TRUE|1)$`, 'm').test(cache);
const shipped = { internal: setting('CORVANE_INTERNAL_BUILD'), factory: setting('CORVANE_FACTORY_MODE') };

const reportOf = (host, key) => host.line((l) => l.startsWith('{"') && key in JSON.parse(l), 60000).then(JSON.parse);

for (const [program, flavour] of [['corvane-probe', shipped], ['corvane-probe-internal', { internal: true, factory: true }]]) {
  test(`${program} answers its flavour (${JSON.stringify(flavour)}) to the three build flags, every time`, async () => {
    const host = startProcess(bin(program), [], env);
    try {
      const report = await reportOf(host, 'internal_build').catch((error) => {
        throw new Error(`${error.message}\n${host.errors.join('\n')}`);
      });
      for (const [flag, expected] of [['internal_build', flavour.internal], ['bench_power_enabled', flavour.internal], ['factory_mode_enabled', flavour.factory]]) {
        assert.deepEqual(report[flag], [{ value: expected }, { value: expected }], flag);
      }
    } finally {
      await host.stop();
    }
  });
}

/** The save dialog's window once it is shown and has the keyboard. */
async function dialogWindow() {
  const [id] = await eventually(async () => {
    const ids = await windowsNamed(display.display, DIALOG);
    return ids.length === 1 && ids;
  }, { ms: 60000, what: 'the save dialog' });
  await eventually(async () => {
    await x(display.display, 'xdotool', 'windowactivate', '--sync', id);
    return (await x(display.display, 'xdotool', 'getactivewindow')) === id;
  }, { what: 'the save dialog to take the focus' });
  return id;
}

test('the save dialog writes the export to the typed path, byte for byte, and Escape writes nothing', async () => {
  const target = path.join(profile.env.HOME, 'exported frames é.ndjson');
  const host = startProcess(bin('corvane-probe'), ['--save-probe'], env);
  try {
    await reportOf(host, 'save_dialog');
    await dialogWindow();
    await screenshot(display.display, artifactPath('host-save-dialog.png'));
    // The name field has the focus with the suggested name selected: a whole path replaces it.
    await x(display.display, 'xdotool', 'key', '--clearmodifiers', 'ctrl+a');
    await x(display.display, 'xdotool', 'type', '--delay', '20', target);
    await x(display.display, 'xdotool', 'key', 'Return');
    const report = await reportOf(host, 'chosen');
    assert.deepEqual(report.chosen, { value: target });
    assert.deepEqual(report.written, { value: null });
    assert.equal(readFileSync(target, 'utf8'), report.text);
    assert.ok(report.text.includes('café ✓'));
  } finally {
    await host.stop();
  }

  const untouched = path.join(profile.env.HOME, 'quillmoor-debug-frames-test.ndjson');
  const again = startProcess(bin('corvane-probe'), ['--save-probe'], env);
  try {
    await reportOf(again, 'save_dialog');
    await dialogWindow();
    await x(display.display, 'xdotool', 'key', 'Escape');
    const report = await reportOf(again, 'chosen');
    assert.deepEqual(report.chosen, { value: null });
    assert.equal(report.written, null);
    assert.equal(existsSync(untouched), false);
  } finally {
    await again.stop();
  }
});

// The first-run setup in the real window under Xvfb, with a fresh profile and the service
// stand-in: attaching a Tallowmere opens the setup, "Skip setup" records it in settings.json, and
// the next start shows the pages. The keyboard drives the page as a user would; the service's
// call journal tells what is on screen (the keycaps step follows the device's keycaps, the
// overview reads its keymap).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { artifactPath } from './lib/browser.mjs';
import { bin, eventually, privateProfile, screenshot, startDisplay, startProcess, windowsNamed, x } from './lib/desktop.mjs';

const TITLE = 'Quillmoor Corvane';
let display;
let profile;
let service;
let env;
let control;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  env = { ...profile.env, DISPLAY: display.display };
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device', '--control-port', '0'], env);
  const ready = JSON.parse(await service.line((l) => l.startsWith('{')));
  control = async (method, route, body) => {
    const res = await fetch(`http://127.0.0.1:${ready.control_port}${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return res.json();
  };
});

after(async () => {
  await service?.stop();
  await display?.stop();
  await profile?.remove();
});

async function startHost() {
  const host = startProcess(bin('corvane-probe'), [], env);
  await host.line((l) => l.startsWith('{"') && l.includes('"rendered"'), 30000).catch((error) => {
    throw new Error(`${error.message}\n${host.errors.join('\n')}`);
  });
  const [id] = await eventually(() => windowsNamed(display.display, TITLE).then((ids) => ids.length && ids), { what: 'the main window' });
  await x(display.display, 'xdotool', 'windowactivate', '--sync', id);
  return host;
}

const keys = (...names) => x(display.display, 'xdotool', 'key', '--delay', '120', ...names);

const calledSince = async (seq, prefix) =>
  (await control('GET', '/calls')).calls.filter((c) => c.seq > seq && c.event === 'call' && c.method.startsWith(prefix));

const lastSeq = async () => (await control('GET', '/calls')).calls.at(-1)?.seq ?? 0;

const settings = () => path.join(profile.settingsDir, 'settings.json');

/** The page follows an attached Tallowmere's extra buttons as soon as it knows the device. */
const deviceSeen = (since) => eventually(async () => (await calledSince(since, 'device.auxButton.subscribe')).length > 0, { what: 'the page to see the Tallowmere' });

/**
 * Shift+Tab then Return: on the setup's welcome, with nothing focused, that is "Get started",
 * and the keycaps step then follows the device's keycaps. While the setup's module is still
 * loading the keys do nothing, so they are pressed again until the step shows (or `attempts`
 * run out); each attempt waits for the step before the next, which would press "Skip setup".
 */
async function getStarted(since, attempts) {
  for (let i = 0; i < attempts; i++) {
    await keys('shift+Tab', 'Return');
    const shown = await eventually(async () => (await calledSince(since, 'device.keycaps.')).length > 0, { ms: 2500, what: 'the keycaps step' }).catch(() => false);
    if (shown) return true;
  }
  return false;
}

const onboardingComplete = () => existsSync(settings()) && JSON.parse(readFileSync(settings(), 'utf8')).onboarding_complete === true;

test('attaching a Tallowmere opens the setup; "Skip setup" records it and the next start shows the pages', async () => {
  let host = await startHost();
  try {
    assert.equal(onboardingComplete(), false);
    const attached = await lastSeq();
    await control('POST', '/devices/attach', {});
    await deviceSeen(attached);
    assert.equal(await getStarted(attached, 8), true, 'the setup did not open');
    // The new step's title has the focus; "Skip setup" is the control before it.
    await keys('shift+Tab', 'Return');
    await eventually(onboardingComplete, { what: 'settings.json to record setup as complete' });
  } finally {
    assert.equal((await host.stop()).code, 0, host.errors.join('\n'));
  }

  const restarted = await lastSeq();
  host = await startHost();
  try {
    await deviceSeen(restarted);
    // The pages stand where the setup would: the overview reads the keyboard's keymap, which no
    // step of the setup does (the overview follows the keycaps as well, so those tell nothing).
    await eventually(async () => (await calledSince(restarted, 'keymap.get')).length > 0, { what: 'the overview instead of the setup' });
    assert.equal(onboardingComplete(), true);
    await screenshot(display.display, artifactPath('host-onboarding-next-start.png'));
  } finally {
    assert.equal((await host.stop()).code, 0, host.errors.join('\n'));
  }
});

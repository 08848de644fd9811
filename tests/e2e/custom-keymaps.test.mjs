// The custom-keymaps page of the built user interface against the service stand-in and the cloud
// stand-in: signed out, the feature closed or unreadable, a password sign-in needed, editing and
// saving with an entry from a newer program kept, another machine's change, a refused save, and
// clearing every keymap; the editor of a Marrowin and of a Nimbo in screenshots.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { artifactPath, launchBrowser } from './lib/browser.mjs';
import { DEMO, httpPlugin, startCloudStandIn } from './lib/cloud.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const MARROWIN = 'marrowin-sim-1';
const NIMBO = 'nimbo-sim-1';
const SETTINGS = (family) => `/api/v2/users/me/device-families/${family}/settings`;

let browser;
let site;
let cloud;
let current = null;

before(async () => {
  site = await startStaticServer();
  browser = await launchBrowser();
  cloud = await startCloudStandIn();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await cloud?.close();
});

afterEach(async () => {
  await current?.close();
  current = null;
  await cloud.control('POST', '/reset');
});

const waitForHash = (page, hash) => page.waitForFunction((h) => window.location.hash === h, hash, { timeout: 15_000 });

async function openApp() {
  // The account owns both families, so their settings can be read.
  await cloud.control('POST', '/devices', { devices: [{ udid: 'dev-m', family: 'marrowin' }, { udid: 'dev-n', family: 'nimbo' }] });
  const service = await startServiceStandIn({ device: false, args: ['--writing-device', 'nimbo', '--writing-device', 'marrowin', ...cloud.serviceArgs()] });
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const http = httpPlugin(cloud);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', 'plugin:deep-link|get_current': null },
    relay: http.relay,
    relayed: http.relayed,
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(home|device-live)/.test(window.location.hash), null, { timeout: 15_000 });
  current = {
    page,
    service,
    content: page.locator('.ck-page'),
    go: (deviceId) => page.evaluate((id) => (window.location.hash = `#/device-live/${id}/keymaps`), deviceId),
    async signIn() {
      await page.evaluate(() => (window.location.hash = '#/signin'));
      await page.getByRole('main').getByLabel('Email').fill(DEMO.email);
      await page.getByRole('main').getByLabel('Password').fill(DEMO.password);
      await page.getByRole('main').getByRole('button', { name: 'Sign in', exact: true }).click();
      await waitForHash(page, '#/account');
    },
    async close() {
      await context.close();
      await service.close();
    },
  };
  return current;
}

async function waitUntil(check, what, timeout = 10_000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

async function seriousViolations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document.querySelector('.ck-page'), { resultTypes: ['violations'] });
    return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

const storedKeymaps = async (family) => (await cloud.control('GET', '/state')).family_settings[`acct-ada ${family}`]?.custom_keymaps;
const keymap = (code, base, overrides) => ({ code, base, overrides: overrides.map(([keycode, level, keysym]) => ({ keycode, level, keysym })) });

describe('custom keymaps', () => {
  test('signed out it asks for a sign-in; signed in with the feature closed it says so', async () => {
    const app = await openApp();
    await app.go(MARROWIN);
    await app.content
      .getByText('Custom keymaps live on your Quillmoor account — they follow you to every Marrowin you sign in on. Sign in to Corvane to view and edit them.')
      .waitFor({ timeout: 15_000 });
    await cloud.control('POST', '/features', { family: 'marrowin', keymaps: false });
    await app.signIn();
    await app.go(MARROWIN);
    await app.content.getByText('Custom keymaps aren’t available yet.').waitFor();
  });

  test('a refused read asks for a password sign-in and edits nothing', async () => {
    const app = await openApp();
    await app.signIn();
    // Both the service's request and the cookie fallback are refused.
    await cloud.control('POST', '/faults', { path: SETTINGS('marrowin'), times: 2, status: 403, body: { error: 'password_signin_required' } });
    await app.go(MARROWIN);
    await app.content
      .getByText('Your keymaps are stored on your Quillmoor account, and reading them needs a sign-in with your email and password. Editing stays off until then, so nothing stored is overwritten.')
      .waitFor({ timeout: 15_000 });
    assert.equal(await app.content.getByRole('button', { name: 'Save keymaps' }).count(), 0);
  });

  test('edits and saves a Marrowin keymap, keeps an entry from a newer program, meets another machine’s change, and clears all', async () => {
    const app = await openApp();
    const { page, content } = app;
    const newer = { code: 'custom_100', base: 'en', overrides: [{ keycode: 24, level: 0, keysym: 'a' }], theme: 'kept' };
    await cloud.control('POST', '/device-settings', { family: 'marrowin', settings: { custom_keymaps: [newer] } });
    await cloud.control('POST', '/features', { family: 'marrowin', keymaps: 'malformed' });
    await app.signIn();
    await app.go(MARROWIN);
    await content.getByText('Couldn’t check whether custom keymaps are available, so editing is off and nothing stored is overwritten.').waitFor({ timeout: 15_000 });
    await cloud.control('POST', '/features', { family: 'marrowin', keymaps: true });
    await content.getByRole('button', { name: 'Retry' }).click();
    await content.getByText('No custom keymaps yet.').waitFor();

    await content.getByRole('button', { name: 'New keymap' }).click();
    await content.getByRole('textbox', { name: 'start from which layout?' }).fill('germ');
    await content.getByRole('textbox', { name: 'start from which layout?' }).press('Enter');
    await content.getByText('Custom 1 — on German').waitFor();
    await content.getByRole('button', { name: 'Key Q' }).click();
    const normal = content.getByRole('textbox', { name: 'normal character' });
    await normal.fill('é');
    await normal.press('Enter');
    await content.getByText('English (US)').or(content.getByText('German · 1 key remapped')).first().waitFor();
    await page.screenshot({ path: artifactPath('custom-keymaps-marrowin.png'), fullPage: true });
    assert.deepEqual(await seriousViolations(page), []);
    await content.getByRole('button', { name: 'Save keymaps' }).click();
    await page.getByText('Keymaps saved.').first().waitFor();
    assert.deepEqual(await storedKeymaps('marrowin'), [keymap('custom_1', 'de', [[24, 0, 'eacute']]), newer]);

    // Another machine saves meanwhile: the save opens the conflict instead of writing.
    const theirs = [keymap('custom_2', 'fr', [[38, 0, 'q']]), newer];
    await cloud.control('POST', '/device-settings', { family: 'marrowin', settings: { custom_keymaps: theirs } });
    await content.getByRole('button', { name: 'Key W' }).click();
    await content.getByRole('textbox', { name: 'normal character' }).fill('ß');
    await content.getByRole('textbox', { name: 'normal character' }).press('Enter');
    await content.getByRole('button', { name: 'Save keymaps' }).click();
    await content.getByText('Your keymaps changed somewhere else (another machine or the web). Review before saving.').waitFor();
    assert.deepEqual(await storedKeymaps('marrowin'), theirs);
    await content.getByRole('button', { name: 'Load theirs (discard my changes)' }).click();
    await content.getByText('Custom 2 — on French').waitFor();

    await content.getByRole('button', { name: 'Delete Custom 2' }).click();
    await content.getByRole('button', { name: 'Save (clears all keymaps)' }).click();
    const dialog = page.getByRole('dialog', { name: 'Clear all custom keymaps?' });
    await dialog.getByText('This clears every custom keymap on your account. Your Marrowin’s built-in layouts stay untouched.').waitFor();
    await dialog.getByRole('button', { name: 'Clear keymaps' }).click();
    await page.getByText('Custom keymaps cleared.').first().waitFor();
    assert.deepEqual(await storedKeymaps('marrowin'), [newer]);
  });

  test('a save refused as not found shows the “right now” notice and blocks saving', async () => {
    const app = await openApp();
    const { content } = app;
    await cloud.control('POST', '/device-settings', { family: 'marrowin', settings: { custom_keymaps: [keymap('custom_1', 'en', [[24, 0, 'b']])] } });
    await app.signIn();
    await app.go(MARROWIN);
    await content.getByText('Custom 1 — on English (US)').waitFor({ timeout: 15_000 });
    await content.getByRole('button', { name: 'Key Q' }).click();
    await content.getByRole('textbox', { name: 'normal character' }).fill('c');
    await content.getByRole('textbox', { name: 'normal character' }).press('Enter');
    // The capabilities asked again after the refusal stay late, so the refusal holds.
    await cloud.control('POST', '/faults', { path: '/api/v1/system/capabilities', delay_ms: 30_000 });
    await cloud.control('POST', '/faults', { path: SETTINGS('marrowin'), method: 'PATCH', times: 1, status: 404, body: { code: 'not_found' } });
    await content.getByRole('button', { name: 'Save keymaps' }).click();
    await content.getByText('Custom keymaps aren’t available right now, so saving is off. Your changes stay here.').first().waitFor();
    await waitUntil(async () => await content.getByRole('button', { name: 'Save keymaps' }).isDisabled(), 'saving blocked');
    assert.equal(await content.getByText('Couldn’t save your keymaps').count(), 0);
    await cloud.control('DELETE', '/faults');
  });

  test('the Nimbo editor shows its drawing with the keymap’s characters', async () => {
    const app = await openApp();
    const { page, content } = app;
    await app.service.control('POST', '/devices/update', { device_id: NIMBO, changes: { capabilities: ['stats', 'custom-keymaps'] } });
    await cloud.control('POST', '/device-settings', { family: 'nimbo', settings: { custom_keymaps: [keymap('custom_3', 'fr', [[24, 0, 'a'], [25, 0, 'z'], [24, 1, 'A']])] } });
    await app.signIn();
    await app.go(NIMBO);
    await content.getByText('Custom 3 — on French').waitFor({ timeout: 15_000 });
    await content.getByText('French · 2 keys remapped').waitFor();
    await page.screenshot({ path: artifactPath('custom-keymaps-nimbo.png'), fullPage: true });
    assert.deepEqual(await seriousViolations(page), []);
  });
});

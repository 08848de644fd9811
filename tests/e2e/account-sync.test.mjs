// The main window's account sync in the built user interface against the service stand-in: the
// sync asked for at start, the conflict review panel with its choices kept through collapse, new
// statuses, lost connections and failed applies, and the header's replica chip. Every case ends
// with the stand-in's values of both machines checked key by key.
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { startCloudStandIn } from './lib/cloud.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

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
});

const LABELS = { theme: 'Theme', 'keys.layout': 'Key layout', font: 'Font', backlight: 'Backlight' };
const BASE = { theme: '{\n  "mode": "light",\n  "contrast": 1\n}', 'keys.layout': '"qwerty"', font: '"serif"', stays: '1' };
const HERE = { theme: '{\n  "mode": "dark",\n  "contrast": 1\n}', 'keys.layout': null, font: '"mono"' };
const THERE = { theme: '{\n  "mode": "sepia",\n  "contrast": 2\n}', 'keys.layout': '"dvorak"', font: '"sans"' };

/** The service with a three-item conflict waiting in a scope ("keys.layout" removed here), the page open. */
async function openApp({ scope = 'account', clock = false, before: prepare } = {}) {
  const service = await startServiceStandIn({ device: false, args: cloud.serviceArgs() });
  await service.control('POST', '/sendrel/sync', { labels: LABELS });
  await service.control('POST', '/sendrel/sync/values', { scope, side: 'base', values: BASE });
  await service.control('POST', '/sendrel/sync/values', { scope, side: 'local', values: HERE });
  await service.control('POST', '/sendrel/sync/values', { scope, side: 'remote', values: THERE });
  await prepare?.(service);
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  if (clock) await page.clock.install();
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', 'plugin:deep-link|get_current': null },
  });
  await page.goto(`${site.origin}/`);
  current = {
    page,
    service,
    async close() {
      await context.close();
      await service.close();
    },
  };
  return current;
}

const panelOf = (page) => page.getByRole('region', { name: 'Settings on another machine changed' });
const choice = (page, item, label) => panelOf(page).getByRole('radiogroup', { name: item }).getByRole('radio', { name: label });

async function decideAll(page, picks) {
  for (const [item, label] of picks) await choice(page, item, label).click();
}

async function checked(page, item) {
  for (const label of ['Keep this machine', 'Use other machine']) {
    if ((await choice(page, item, label).getAttribute('aria-checked')) === 'true') return label;
  }
  return null;
}

async function values(service, scope = 'account') {
  const { account_sync: sync } = await service.control('GET', '/state');
  return sync.scopes[scope];
}

async function resolveCalls(service) {
  const { calls } = await service.control('GET', '/calls');
  return calls.filter((c) => c.event === 'call' && /^sendrel\.(sync|replica)\.resolve$/.test(c.method));
}

/** Waits until the page has subscribed to the sync status again on a new connection. */
async function reconnected(service) {
  for (let i = 0; i < 200; i++) {
    const { calls } = await service.control('GET', '/calls');
    const closed = calls.findIndex((c) => c.event === 'close');
    if (closed >= 0 && calls.slice(closed).some((c) => c.event === 'call' && c.method === 'sendrel.sync.subscribe' && c.answered_ms !== null)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('the page did not subscribe again');
}

/** Every side of the scope holds exactly these values. */
async function assertSettled(service, expected, scope = 'account') {
  const v = await values(service, scope);
  for (const side of ['local', 'remote', 'base']) {
    for (const [key, value] of Object.entries(expected)) assert.equal(v[side][key], value, `${side} ${key}`);
    assert.deepEqual(Object.keys(v[side]).sort(), Object.keys(expected).sort(), side);
  }
  assert.equal(v.conflict, null);
}

const PICKS = [
  ['Theme', 'Use other machine'],
  ['Key layout', 'Keep this machine'],
  ['Font', 'Keep this machine'],
];
const PICKED = { theme: THERE.theme, font: HERE.font, stays: '1' };

test('a device conflict is decided, set aside with Escape, updated by a new status, restored and applied', async () => {
  const { page, service } = await openApp({ scope: 'device' });
  await service.control('POST', '/sendrel/replica', { enabled: true, signed_in: true, availability: 'active', state: 'conflict', label: 'Needs review', detail: 'Two machines changed the same settings' });
  const chip = page.getByRole('button', { name: 'Cloud sync: Needs review' });
  await chip.waitFor();
  assert.equal(await chip.getAttribute('title'), 'Two machines changed the same settings');
  await chip.screenshot({ path: artifactPath('replica-chip.png') });

  const panel = panelOf(page);
  await panel.getByRole('heading', { name: 'Device settings' }).waitFor();
  await decideAll(page, PICKS);
  await panel.getByRole('button', { name: 'Show diff' }).last().click();
  await panel.getByText('This machine', { exact: true }).waitFor();
  await panel.screenshot({ path: artifactPath('sync-conflict-panel-diff.png') });
  assert.deepEqual(await seriousViolations(page), []);

  await choice(page, 'Font', 'Keep this machine').focus();
  await page.keyboard.press('Escape');
  const restore = page.getByRole('button', { name: 'Settings changed on another machine — review' });
  await restore.waitFor();
  assert.equal(await restore.evaluate((el) => el === document.activeElement), true);

  // Meanwhile both machines change the backlight too: the conflict gains a fourth item.
  await service.control('POST', '/sendrel/sync/values', { scope: 'device', side: 'local', values: { backlight: '3' } });
  await service.control('POST', '/sendrel/sync/values', { scope: 'device', side: 'remote', values: { backlight: '7' } });
  await service.control('POST', '/sendrel/sync/now');
  await restore.click();
  await panel.getByRole('radiogroup', { name: 'Backlight' }).waitFor();
  assert.deepEqual(await Promise.all(['Theme', 'Key layout', 'Font', 'Backlight'].map((i) => checked(page, i))), ['Use other machine', 'Keep this machine', 'Keep this machine', null]);
  const apply = panel.getByRole('button', { name: 'Apply device choices' });
  assert.equal(await apply.isDisabled(), true);
  await choice(page, 'Backlight', 'Use other machine').click();
  await apply.click();
  await panel.waitFor({ state: 'detached' });
  await assertSettled(service, { ...PICKED, backlight: '7' }, 'device');
  assert.deepEqual((await resolveCalls(service)).map((c) => c.method), ['sendrel.replica.resolve']);
});

for (const [name, fault, applied] of [
  ['before', { close: true }, false],
  ['after', { close_after: true }, true],
]) {
  test(`the connection dropped ${name} applying: on return nothing is lost and the end is the same`, async () => {
    const { page, service } = await openApp();
    const panel = panelOf(page);
    await decideAll(page, PICKS);
    await service.control('POST', '/faults', { method: 'sendrel.sync.resolve', times: 1, ...fault });
    await panel.getByRole('button', { name: 'Apply account choices' }).click();
    await reconnected(service);
    if (applied) {
      // Applied once; the status read after the reconnection no longer lists the conflict.
      await page.waitForFunction(() => document.querySelector('.qm-sync-review') === null);
    } else {
      await panel.getByRole('heading', { name: 'Account settings' }).waitFor();
      await page.waitForFunction(() => (document.querySelector('.qm-sync-notice')?.textContent ?? '') !== '');
      assert.deepEqual(await Promise.all(PICKS.map(([item]) => checked(page, item))), PICKS.map(([, label]) => label));
      await panel.getByRole('button', { name: 'Apply account choices' }).click();
      await panel.waitFor({ state: 'detached' });
    }
    await assertSettled(service, PICKED);
    assert.equal((await resolveCalls(service)).length, applied ? 1 : 2);
  });
}

test('a value changed again on the other machine: the notice, that item undecided, the others kept', async () => {
  const { page, service } = await openApp();
  const panel = panelOf(page);
  await decideAll(page, PICKS);
  await service.control('POST', '/sendrel/sync/values', { scope: 'account', side: 'remote', values: { font: '"slab"' } });
  await panel.getByRole('button', { name: 'Apply account choices' }).click();
  await panel.getByRole('status').getByText('These settings changed again on the other machine — review the updated values.').waitFor();
  await panel.getByText('These settings changed again on the other machine — review the updated values.').nth(1).waitFor();
  assert.deepEqual(await Promise.all(PICKS.map(([item]) => checked(page, item))), ['Use other machine', 'Keep this machine', null]);
  await choice(page, 'Font', 'Use other machine').click();
  await panel.getByRole('button', { name: 'Apply account choices' }).click();
  await panel.waitFor({ state: 'detached' });
  await assertSettled(service, { ...PICKED, font: '"slab"' });
});

test('a failed apply keeps the choices and the next one succeeds', async () => {
  const { page, service } = await openApp();
  const panel = panelOf(page);
  await decideAll(page, PICKS);
  await service.control('POST', '/faults', { method: 'sendrel.sync.resolve', times: 1, error: { code: -32021, message: 'Sendrel is busy' } });
  await panel.getByRole('button', { name: 'Apply account choices' }).click();
  await panel.getByRole('status').getByText('Sendrel is busy').waitFor();
  assert.deepEqual(await Promise.all(PICKS.map(([item]) => checked(page, item))), PICKS.map(([, label]) => label));
  await panel.getByRole('button', { name: 'Apply account choices' }).click();
  await panel.waitFor({ state: 'detached' });
  await assertSettled(service, PICKED);
  // A later conflict does not show the old failure.
  await service.control('POST', '/sendrel/sync/values', { scope: 'account', side: 'local', values: { font: '"slab"' } });
  await service.control('POST', '/sendrel/sync/values', { scope: 'account', side: 'remote', values: { font: '"script"' } });
  await service.control('POST', '/sendrel/sync/now');
  await panel.getByRole('radiogroup', { name: 'Font' }).waitFor();
  assert.equal(await panel.getByRole('status').textContent(), '');
});

test('a sync cut off midway, then a focus 30 s later, shows each conflict once', async () => {
  const { page, service } = await openApp({
    clock: true,
    before: async (s) => {
      await s.control('POST', '/sendrel/sync/values', { scope: 'device', side: 'local', values: { backlight: '3' } });
      await s.control('POST', '/sendrel/sync/values', { scope: 'device', side: 'remote', values: { backlight: '7' } });
      await s.control('POST', '/sendrel/sync', { cut_syncs: 1 });
    },
  });
  const panel = panelOf(page);
  await panel.getByRole('heading', { name: 'Account settings' }).waitFor();
  // The cut-off sync changed nothing: the device scope has no conflict yet.
  assert.equal((await values(service, 'device')).conflict, null);
  const syncs = async () => (await service.control('GET', '/calls')).calls.filter((c) => c.event === 'call' && c.method === 'sendrel.sync.now').length;
  assert.equal(await syncs(), 1);
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await page.clock.setSystemTime(Date.now() + 31_000);
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await panel.getByRole('heading', { name: 'Device settings' }).waitFor();
  assert.equal(await syncs(), 2);
  assert.equal(await panel.getByRole('heading', { name: 'Account settings' }).count(), 1);
  assert.equal(await panel.getByRole('heading', { name: 'Device settings' }).count(), 1);
  assert.equal(await panel.getByRole('radiogroup', { name: 'Theme' }).count(), 1);

  await decideAll(page, PICKS);
  await panel.getByRole('button', { name: 'Apply account choices' }).click();
  await choice(page, 'Backlight', 'Keep this machine').click();
  await panel.getByRole('button', { name: 'Apply device choices' }).click();
  await panel.waitFor({ state: 'detached' });
  await assertSettled(service, PICKED);
  await assertSettled(service, { backlight: '3' }, 'device');
});

test('while the other machine is offline the apply waits, and the next sync applies it', async () => {
  const { page, service } = await openApp();
  const panel = panelOf(page);
  await decideAll(page, PICKS);
  await service.control('POST', '/sendrel/sync', { other_online: false });
  await panel.getByRole('button', { name: 'Apply account choices' }).click();
  await panel.getByRole('button', { name: 'Applying…' }).waitFor();
  assert.equal(await panel.getByRole('button', { name: 'Applying…' }).isDisabled(), true);
  assert.equal((await values(service)).local.theme, HERE.theme);
  await service.control('POST', '/sendrel/sync', { other_online: true });
  await service.control('POST', '/sendrel/sync/now');
  await panel.waitFor({ state: 'detached' });
  await assertSettled(service, PICKED);
});

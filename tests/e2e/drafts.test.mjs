// The drafts pages of the built user interface against the service stand-in's writing devices:
// search over titles and texts read from the device, the three views, a long draft filling in,
// the editor's conflict and unconfirmed-save lock, and the writing mirror on the Nimbo's drawing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { artifactPath, launchBrowser } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer, watchCsp } from './lib/ui-fixture.mjs';

const M = 'marrowin-sim-1';
const N = 'nimbo-sim-1';
const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

let browser;
let site;

before(async () => {
  site = await startStaticServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

async function open(route, { prepare = async () => {} } = {}) {
  const service = await startServiceStandIn({ device: false, args: ['--writing-device', 'nimbo', '--writing-device', 'marrowin'] });
  const control = (path, body) => service.control('POST', path, body);
  await prepare(control);
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', 'plugin:clipboard-manager|write_text': null },
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(home|device-live|overview)/.test(window.location.hash), null, { timeout: 15_000 });
  const go = (to) => page.evaluate((hash) => (window.location.hash = hash), `#${to}`);
  await go(route);
  return {
    page,
    go,
    control,
    refusals,
    calls: async (method) => (await service.control('GET', '/calls')).calls.filter((c) => c.method === method).map((c) => c.params),
    async close() {
      await context.close();
      await service.close();
    },
  };
}

async function seriousViolations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const r = await window.axe.run(document.querySelector('[data-testid="drafts-page"], [data-testid="draft-reader"]'), { resultTypes: ['violations'] });
    return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

describe('drafts', () => {
  test('"fox" matches titles at once and texts as they arrive; a draft that fails three reads is warned of; the three views', async () => {
    const app = await open(`/device-live/${M}/drafts`, {
      prepare: async (control) => {
        await control('/faults', { method: 'device.drafts.get', params: { slug: 'letter-to-june' }, error: { code: -32000, message: 'read failed' }, times: 3 });
        await control('/faults', { method: 'device.drafts.get', params: { slug: 'loose-ideas' }, delay_ms: 1500, times: 1 });
      },
    });
    const { page } = app;
    try {
      const drafts = page.getByTestId('drafts-page');
      await drafts.getByRole('heading', { name: 'Drafts', level: 1 }).waitFor({ timeout: 15_000 });
      await drafts.getByText('Everything on Marrowin, newest first.').waitFor();
      const rows = drafts.getByRole('list', { name: 'Drafts' });
      await rows.getByRole('button', { name: 'Morning pages' }).waitFor();
      await drafts.getByRole('navigation', { name: 'Drafts timeline' }).waitFor();
      await page.screenshot({ path: artifactPath('ui-drafts-list.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);

      await drafts.getByLabel('Search drafts').fill('fox');
      await rows.getByRole('button', { name: 'The quick fox' }).waitFor();
      // The draft whose text says "fox" comes once its text arrives (held back 1.5 s).
      assert.equal(await rows.getByRole('button', { name: 'Loose ideas' }).count(), 0);
      await rows.getByRole('button', { name: 'Loose ideas' }).waitFor({ timeout: 10_000 });
      await drafts.getByText('Couldn’t read 1 draft on the device, so it isn’t in these results.').waitFor({ timeout: 15_000 });
      assert.equal(await rows.getByRole('button', { name: 'Letter to June' }).count(), 0);
      const reads = (await app.calls('device.drafts.get')).filter((p) => p.slug === 'letter-to-june');
      assert.equal(reads.length, 3);
      assert.ok(reads.every((p) => p.background === true));
      assert.match(await drafts.getByTestId('drafts-count').textContent(), /^2 drafts matching the search · Sorted by Edited/);
      await page.screenshot({ path: artifactPath('ui-drafts-search.png'), fullPage: true });

      await drafts.getByLabel('Search drafts').fill('');
      await drafts.getByRole('button', { name: 'Icons', exact: true }).click();
      await drafts.getByText('Woke before the alarm.', { exact: false }).first().waitFor({ timeout: 10_000 });
      await page.screenshot({ path: artifactPath('ui-drafts-icons.png'), fullPage: true });
      await drafts.getByRole('button', { name: 'Cards', exact: true }).click();
      await drafts.getByRole('article', { name: 'Morning pages' }).waitFor();
      await page.screenshot({ path: artifactPath('ui-drafts-cards.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
      assert.deepEqual(app.refusals, []);
    } finally {
      await app.close();
    }
  });

  test('a 256 KiB draft fills in chunk by chunk with its counter, then shows whole', async () => {
    const body = Array.from({ length: 2400 }, (_, i) => `Line ${i + 1}: ${'words and more words '.repeat(5)}`).join('\n').slice(0, 256 * 1024);
    const app = await open(`/device-live/${M}`, {
      prepare: async (control) => {
        await control('/drafts/add', { device_id: M, draft: { slug: 'long-read', title: 'A long read', folder: 'a', body } });
        await control('/drafts/script', { device_id: M, pace_ms: 60 });
      },
    });
    const { page } = app;
    try {
      await page.getByTestId('connected-device-page').waitFor({ timeout: 15_000 });
      await app.go(`/device-live/${M}/drafts/long-read`);
      const reader = page.getByTestId('draft-reader');
      const counter = reader.getByTestId('fill-counter');
      await counter.filter({ hasText: /^Filling in… chunk \d+ of 64/ }).waitFor({ timeout: 15_000 });
      await reader.getByTestId('fill-ghosts').waitFor();
      await counter.filter({ hasText: /about \d+ s left/ }).waitFor({ timeout: 10_000 });
      await page.screenshot({ path: artifactPath('ui-draft-fill.png'), fullPage: true });
      await reader.getByTestId('draft-text').waitFor({ timeout: 20_000 });
      assert.equal((await reader.getByTestId('draft-text').textContent()).length, body.length);
      assert.equal(await counter.getAttribute('data-done'), 'true');
      // The finished counter fades out; halfway through its fade its text is too faint to check.
      await page.waitForFunction(() => getComputedStyle(document.querySelector('[data-testid="fill-counter"]')).opacity === '0');
      assert.deepEqual(await seriousViolations(page), []);
    } finally {
      await app.close();
    }
  });

  test('a device edit during editing shows the conflict and writes nothing; an unconfirmed save blocks saving until checked', async () => {
    const app = await open(`/device-live/${M}/drafts/the-quick-fox`, {
      prepare: async (control) => {
        await control('/developer-mode', { enabled: true });
      },
    });
    const { page } = app;
    try {
      const reader = page.getByTestId('draft-reader');
      await reader.getByTestId('draft-text').filter({ hasText: 'A fox crossed the orchard' }).waitFor({ timeout: 15_000 });
      await reader.getByRole('button', { name: 'Edit', exact: true }).click();
      const editor = reader.getByLabel('Draft text');
      await editor.fill('A fox crossed the orchard at noon.');
      await app.control('/drafts/edit', { device_id: M, slug: 'the-quick-fox', body: 'Changed on the device.' });
      await reader.getByText('This draft changed on the device during editing. Saving now replaces the device’s newer copy.').waitFor({ timeout: 10_000 });
      await reader.getByRole('button', { name: 'Overwrite device copy' }).waitFor();
      assert.deepEqual(await app.calls('device.drafts.put'), []);
      await page.screenshot({ path: artifactPath('ui-draft-editor-conflict.png'), fullPage: true });

      // The device does not confirm the overwrite: saving stays locked until the user has checked.
      await app.control('/faults', { method: 'device.drafts.put', error: { code: -32030, message: 'the device did not confirm the write' }, times: 1 });
      await reader.getByRole('button', { name: 'Overwrite device copy' }).click();
      await reader.getByText('The device didn’t confirm the save, so it may or may not have been saved. Check the device’s drafts before saving again.').waitFor();
      assert.equal(await reader.getByRole('button', { name: 'Overwrite device copy' }).count(), 0);
      assert.equal((await app.calls('device.drafts.put')).length, 1);
      await page.screenshot({ path: artifactPath('ui-draft-editor-unconfirmed.png'), fullPage: true });
      await reader.getByRole('button', { name: 'I’ve checked the device. Allow saving again' }).click();
      await reader.getByRole('button', { name: 'Overwrite device copy' }).click();
      await page.getByTestId('toast').getByText('Draft saved to the device.').waitFor();
      await reader.getByTestId('draft-text').filter({ hasText: 'A fox crossed the orchard at noon.' }).waitFor();
      assert.deepEqual((await app.calls('device.drafts.put')).at(-1), { device_id: M, draft: { slug: 'the-quick-fox', folder: 'a', body: 'A fox crossed the orchard at noon.' } });
      assert.deepEqual(await seriousViolations(page), []);
    } finally {
      await app.close();
    }
  });

  test('the writing mirror shows the Nimbo’s newest draft on its drawing and stays on after a reload', async () => {
    const app = await open(`/device-live/${N}`);
    const { page } = app;
    try {
      const content = page.getByTestId('connected-device-page');
      await content.waitFor({ timeout: 15_000 });
      const mirrorSwitch = content.getByRole('switch', { name: 'Show my writing on the drawing' });
      await mirrorSwitch.click();
      const mirrorText = content.locator('[data-testid="device-drawing"] .device-mirror-text');
      await mirrorText.first().waitFor({ timeout: 15_000 });
      const shown = (await mirrorText.allTextContents()).join(' ');
      assert.match(shown, /one word and then the\s?next\.$/);
      assert.ok((await app.calls('device.drafts.get')).every((p) => p.slug === 'travel-journal' && p.background === true));
      await page.screenshot({ path: artifactPath('ui-device-live-nimbo-mirror.png'), fullPage: true });

      await page.reload();
      await page.getByTestId('connected-device-page').getByRole('switch', { name: 'Show my writing on the drawing', checked: true }).waitFor({ timeout: 15_000 });
      await page.getByTestId('connected-device-page').locator('[data-testid="device-drawing"] .device-mirror-text').first().waitFor({ timeout: 15_000 });
    } finally {
      await app.close();
    }
  });
});

// The developer page of the built user interface against the service stand-in: Developer Mode on
// at entry and brought back by the tagline, settings snapshots restored or refused, a catalog edit
// that keeps switched-off actions, the dial laboratory's step, the keycap drawn in 3D, and the
// keyboard animator playing a generated model.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { writeFixture } from '../../tools/fixture-gltf/fixture-gltf.mjs';
import { artifactPath, launchBrowser, pngPixels, seriousViolations } from './lib/browser.mjs';
import { eventually } from './lib/desktop.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer, watchCsp } from './lib/ui-fixture.mjs';

const DEVICE = 'tallowmere-sim-1';
const TAGLINE = 'Cross-platform desktop hub for the Quillmoor ecosystem.';

let browser;
let site;

before(async () => {
  site = await startStaticServer();
  browser = await launchBrowser({ webgl: true });
});

after(async () => {
  await browser?.close();
  await site?.close();
});

async function openDeveloper(prepare = async () => {}) {
  const service = await startServiceStandIn();
  await prepare(service);
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: true, get_onboarding_complete: true, host_os: 'linux' },
  });
  // The page lands on the overview first, then goes to the developer page.
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => window.location.hash === '#/overview', null, { timeout: 15_000 });
  await page.evaluate(() => {
    window.location.hash = '#/developer';
  });
  await page.getByRole('heading', { name: 'Quillmoor Corvane' }).waitFor({ timeout: 15_000 });
  return {
    page,
    service,
    refusals,
    async close() {
      await context.close();
      await service.close();
    },
  };
}

const tabBar = (page) => page.getByRole('group', { name: 'Developer page' });

describe('developer page', () => {
  test('Developer Mode is on at entry; switched off, seven clicks on the tagline bring the tabs back', async () => {
    const app = await openDeveloper();
    const { page } = app;
    try {
      await tabBar(page).waitFor({ timeout: 15_000 });
      await page.getByText(/^Connected to corvaned v/).waitFor({ timeout: 15_000 });
      await page.getByText('1970-01-01 00:00 UTC').waitFor({ timeout: 15_000 });
      await page.getByText('Resolving keystrokes for').waitFor({ timeout: 15_000 });
      await page.screenshot({ path: artifactPath('developer-page.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);

      await page.getByRole('checkbox', { name: 'Enable Developer Mode' }).uncheck();
      await tabBar(page).waitFor({ state: 'detached' });
      for (let i = 0; i < 7; i++) await page.getByText(TAGLINE).click();
      await tabBar(page).waitFor();
      assert.equal(await page.getByRole('checkbox', { name: 'Enable Developer Mode' }).isChecked(), true);

      await page.getByRole('button', { name: 'Debug' }).click();
      assert.equal(await page.getByRole('button', { name: 'Debug' }).getAttribute('aria-pressed'), 'true');
      const panel = page.getByRole('region', { name: 'Debug — live frame stream' });
      await panel.waitFor();
      // An invocation's two frames, as the service taps them, reach the open stream.
      const trace = '00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01';
      const exchange = (direction, tap_order) => ({
        timestamp_ms: 1_700_000_000_000 + tap_order,
        direction,
        address: 'primary',
        endpoint: 'set_led',
        trace,
        payload_json: { index: 7 },
        hex: '0207',
        tap_order,
      });
      await panel.getByText('0 of 0 frames').waitFor();
      await app.service.control('POST', '/debug/frames', { frames: [exchange('out', 1), exchange('in', 2)] });
      await panel.getByText('2 of 2 frames').waitFor();
      await page.screenshot({ path: artifactPath('developer-debug-tab.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
      assert.deepEqual(app.refusals, []);
    } finally {
      await app.close();
    }
  });

  test('a restore saves a pre-restore snapshot at the service first; a refusal says so', async () => {
    const app = await openDeveloper();
    const { page, service } = app;
    const preRestores = async () =>
      (await service.control('POST', '/rollback', { device_id: DEVICE })).snapshots.filter((s) => s.kind === 'pre-restore').length;
    try {
      const restore = page.getByRole('button', { name: 'Restore snapshot from 1970-01-01 00:00 UTC' });
      await restore.waitFor({ timeout: 15_000 });
      assert.equal(await page.getByLabel('Snapshot kind: factory-reset').count(), 1);
      const before = await preRestores();
      await restore.click();
      await page.getByRole('dialog', { name: 'Restore snapshot?' }).waitFor();
      await page.getByRole('button', { name: 'Confirm restore' }).click();
      await page.getByText('Restored snapshot from 1970-01-01 00:00 UTC (previous state saved as snapshot)').waitFor();
      assert.equal(await preRestores(), before + 1);
      await page.getByLabel('Snapshot kind: Pre-restore').nth(before).waitFor();

      await service.control('POST', '/faults', { method: 'device.rollback.restore', error: { code: -32000, message: 'device busy' }, times: 1 });
      await restore.click();
      await page.getByRole('button', { name: 'Confirm restore' }).click();
      await page.getByText('Couldn’t restore that snapshot. Your current settings are unchanged.').waitFor();
      await page.getByRole('dialog').waitFor({ state: 'detached' });
    } finally {
      await app.close();
    }
  });

  test('an edit in the catalog keeps the application’s switched-off actions', async () => {
    const app = await openDeveloper((service) => service.control('POST', '/catalog', { bundle_id: 'inkwell', unbound: ['writer.print'] }));
    const { page, service } = app;
    try {
      await page.getByText('Resolving keystrokes for').waitFor({ timeout: 15_000 });
      await page.getByRole('button', { name: /^Inkwell Notes/ }).click();
      const row = page.getByRole('row', { name: /^writer\.redo / });
      await row.getByRole('button', { name: 'Edit' }).click();
      await page.getByLabel('Override keystroke').fill('Cmd+');
      await page.getByRole('button', { name: 'Save' }).click();
      await page.getByRole('alert').filter({ hasText: 'missing key after "+" in "Cmd+"' }).waitFor();
      await page.getByLabel('Override keystroke').fill('ctrl+alt+y');
      await page.getByRole('button', { name: 'Save' }).click();
      await page.getByLabel('Override keystroke').waitFor({ state: 'detached' });
      await row.getByText('Your override').waitFor();
      const entry = (await service.control('GET', '/state')).catalog.apps.find((a) => a.bundle_id === 'inkwell');
      assert.deepEqual(entry.unbound, ['writer.print']);
      assert.deepEqual(entry.actions['writer.redo'], { key: 'Y', modifiers: ['ctrl', 'alt'] });
    } finally {
      await app.close();
    }
  });

  test('"Step 0→100" moves the dial laboratory’s reading', async () => {
    const app = await openDeveloper();
    const { page } = app;
    try {
      const readout = page.getByText(/^signal /);
      await readout.waitFor({ timeout: 15_000 });
      await page.getByRole('button', { name: 'Step 0→100' }).click();
      await page.waitForFunction(() => {
        const text = [...document.querySelectorAll('.gauge-lab-readout')].map((e) => e.textContent).join('');
        const pointer = /pointer (-?[\d.]+) wpm/.exec(text);
        return text.startsWith('signal 100.0') && pointer !== null && Number(pointer[1]) > 50;
      });
    } finally {
      await app.close();
    }
  });

  test('the keycap is drawn in 3D with its legend font, and turns ink when active', async () => {
    const app = await openDeveloper();
    const { page } = app;
    try {
      const panel = page.locator('.keycap-spike');
      const canvas = panel.getByRole('img', { name: 'Keycap with the legend K' });
      await canvas.waitFor({ timeout: 15_000 });
      await page.waitForFunction(() => [...document.fonts].some((f) => f.family.replaceAll('"', '') === 'Corvane Legend' && f.status === 'loaded'), null, { timeout: 15_000 });
      // Shades over the canvas as shown: the spread of the whole and the mean of its middle.
      const shades = async () => {
        const { width, height } = await canvas.boundingBox();
        const grid = [];
        for (let y = 0; y < height - 1; y += 3) for (let x = 0; x < width - 1; x += 3) grid.push([x, y]);
        const pixels = await pngPixels(page, (await canvas.screenshot()).toString('base64'), grid);
        const lum = pixels.map(([r, g, b]) => 0.2126 * r + 0.7152 * g + 0.0722 * b);
        const mean = lum.reduce((s, v) => s + v, 0) / lum.length;
        const spread = Math.sqrt(lum.reduce((s, v) => s + (v - mean) ** 2, 0) / lum.length);
        const middle = lum.filter((_, i) => {
          const [x, y] = grid[i];
          return x > width * 0.4 && x < width * 0.6 && y > height * 0.3 && y < height * 0.7;
        });
        return { spread, middle: middle.reduce((s, v) => s + v, 0) / middle.length };
      };
      // The canvas draws on its next frames, slowly on a busy machine: shades are read until they show it.
      const until = (accept, what) =>
        eventually(
          async () => {
            const s = await shades();
            if (!accept(s)) throw new Error(`spread ${s.spread}, middle ${s.middle}`);
            return s;
          },
          { ms: 15_000, what },
        );
      const white = await until((s) => s.spread > 8, 'the keycap drawn (a canvas that is not blank)');
      await canvas.screenshot({ path: artifactPath('developer-keycap.png') });

      await panel.getByRole('button', { name: 'Active' }).click();
      await until((s) => s.middle < white.middle - 40, `the active cap drawn in ink (middle below ${white.middle - 40})`);
      await panel.getByRole('button', { name: '2' }).click();
      await panel.getByRole('img', { name: 'Keycap with the legend 2' }).waitFor();
      await page.locator('.connections-spike').screenshot({ path: artifactPath('developer-connections.png') });
      assert.deepEqual(await seriousViolations(page, '.keycap-spike'), []);
      assert.deepEqual(await seriousViolations(page, '.connections-spike'), []);
      assert.deepEqual(app.refusals, []);
    } finally {
      await app.close();
    }
  });
});

describe('keyboard animator', () => {
  let fixture;
  before(async () => {
    fixture = writeFixture(mkdtempSync(path.join(tmpdir(), 'corvane-animator-')));
  });
  after(async () => {
    if (fixture) rmSync(path.dirname(fixture.glb), { recursive: true, force: true });
  });

  test('plays a glTF with an embedded texture through a keyframe bundle', async () => {
    const app = await openDeveloper();
    const { page } = app;
    const failures = [];
    page.on('console', (msg) => {
      if (msg.type() === 'error') failures.push(msg.text());
    });
    try {
      const panel = page.locator('.keyboard-animator');
      await panel.getByText(/^Load a glTF first\./).waitFor({ timeout: 15_000 });
      await panel.getByLabel('Load model', { exact: true }).and(page.locator('input')).setInputFiles(fixture.glb);
      await panel.getByText('Model: keyboard.glb').waitFor();
      await panel.getByLabel('Load keyframes', { exact: true }).and(page.locator('input')).setInputFiles(fixture.keyframes);
      const play = panel.getByRole('button', { name: '▶ Play (2.00 s)' });
      await play.waitFor();
      const readout = panel.getByLabel('Timeline position');
      assert.equal(await readout.textContent(), '0.00 s of 2.00 s');
      const canvas = panel.getByRole('img', { name: 'Keyboard animator view' });
      await panel.scrollIntoViewIfNeeded();
      const before = await canvas.screenshot();

      await play.click();
      await page.waitForFunction(() => document.querySelector('.animator-readout')?.textContent === '2.00 s of 2.00 s', null, { timeout: 15_000 });
      const after = await canvas.screenshot();
      assert.notDeepEqual(after, before, 'the view moves with the timeline');
      await panel.screenshot({ path: artifactPath('developer-animator.png') });
      assert.deepEqual(await seriousViolations(page, '.keyboard-animator'), []);
      // The texture came out of the file as an image: nothing refused, nothing failed to load.
      assert.deepEqual(app.refusals, []);
      assert.deepEqual(failures, []);
    } finally {
      await app.close();
    }
  });
});

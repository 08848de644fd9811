// The device-drawing gallery (its own page, built apart from the shipped user interface) in
// Chromium: one screenshot per drawing and state in both themes, an accessibility check, and a
// walk over the Tallowmere's keys by keyboard.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { artifactPath, launchBrowser } from './lib/browser.mjs';
import { startStaticServer } from './lib/ui-fixture.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(here, '../../apps/corvane-ui/web');
const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// Shots also taken in the dark theme: each kind of drawing once, with its marks and screens.
const DARK = new Set(['tallowmere', 'tallowmere-select', 'tallowmere-held', 'tallowmere-drums-lit', 'tallowmere-knob-cw', 'key-glyphs', 'aux-arts', 'keycap-outlines', 'nimbo', 'nimbo-mirror-medium', 'marrowin-held', 'marrowin-mirror-small', 'hearthdeck-levers', 'hearthdeck-ghosted']);

let out;
let site;
let browser;

before(async () => {
  out = mkdtempSync(path.join(tmpdir(), 'corvane-gallery-'));
  const vite = path.join(path.dirname(require.resolve('vite/package.json')), 'bin/vite.js');
  execFileSync(process.execPath, [vite, 'build', '--config', 'vite.gallery.config.ts', '--outDir', out, '--emptyOutDir', '--logLevel', 'warn'], { cwd: webDir, stdio: 'inherit' });
  site = await startStaticServer(out);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

async function openGallery(theme) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, colorScheme: theme });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${site.origin}/gallery/index.html?theme=${theme}`);
  await page.waitForSelector('[data-shot="hearthdeck-ghosted"] .device-cad');
  await page.evaluate(() => document.fonts.ready);
  return { page, errors };
}

describe('device drawing gallery', () => {
  for (const theme of ['light', 'dark']) {
    test(`screenshots of every drawing and state (${theme})`, async () => {
      const { page, errors } = await openGallery(theme);
      const names = await page.$$eval('[data-shot]', (els) => els.map((e) => e.getAttribute('data-shot')));
      assert.ok(names.includes('tallowmere-knob-tilt-right') && names.includes('nimbo-mirror-large'), names.join(' '));
      for (const name of names) {
        if (theme === 'dark' && !DARK.has(name)) continue;
        const shot = page.locator(`[data-shot="${name}"]`);
        if (name === 'tallowmere-select') {
          // the hover mark, shown while the pointer rests on a key
          await shot.scrollIntoViewIfNeeded();
          await page.hover('[data-shot="tallowmere-select"] [data-hit-key="home-j"]');
          const hovered = await page.$eval('[data-shot="tallowmere-select"] .tm-art [data-key-id="home-j"]', (el) => el.getAttribute('class'));
          assert.match(hovered, /\btm-hover\b/);
          // a clip of the page as it stands, so that nothing scrolls from under the pointer
          await page.screenshot({ path: artifactPath(`drawing-${name}-${theme}.png`), clip: await shot.boundingBox() });
          continue;
        }
        await shot.screenshot({ path: artifactPath(`drawing-${name}-${theme}.png`) });
      }
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('no serious accessibility violations', async () => {
    const { page } = await openGallery('light');
    await page.evaluate(axeSource);
    const result = await page.evaluate(async () => {
      const r = await window.axe.run(document, { resultTypes: ['violations'] });
      return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    assert.deepEqual(result, []);
    await page.close();
  });

  test('the keys can be walked and chosen by keyboard', async () => {
    const { page } = await openGallery('light');
    await page.focus('[data-shot="tallowmere-select"] [data-hit-key="fn-escape"]');
    const walked = [];
    for (let i = 0; i < 4; i++) {
      walked.push(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')));
      await page.keyboard.press('Tab');
    }
    assert.deepEqual(walked, ['Escape', 'Navigate back', 'Navigate forward', 'Find']);
    const cap = (id) => page.$eval(`[data-shot="tallowmere-select"] .tm-art [data-key-id="${id}"]`, (el) => el.getAttribute('class'));
    assert.match(await cap('fn-replace'), /\btm-hover\b/);
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('[data-shot="tallowmere-select"] [data-selected]'), 'fn-replace');
    assert.match(await cap('fn-replace'), /\btm-selected\b/);
    await page.focus('[data-shot="tallowmere-select"] [data-hit-aux="wordometer-reset"]');
    await page.keyboard.press(' ');
    assert.equal(await page.textContent('[data-shot="tallowmere-select"] [data-selected]'), 'wordometer-reset');
    await page.close();
  });
});

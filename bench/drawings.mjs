#!/usr/bin/env node
// Figures of the device drawings in Chromium, each against its floor in the same run:
// - 88 keys held and released: the Tallowmere drawing against a bare SVG of the same art with 88
//   rectangles toggled in plain DOM (limit 2x);
// - the writing mirrors of a 1 MiB draft of short paragraphs against the mirror of its last
//   screenful (limit 2x);
// - the art's one-time preparation, beside parsing and serialising the same markup.
// Usage: node bench/drawings.mjs   (exits 1 when a figure is over its limit)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../tests/e2e/lib/browser.mjs';
import { startStaticServer } from '../tests/e2e/lib/ui-fixture.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(here, '../apps/corvane-ui/web');
const require = createRequire(path.join(webDir, 'package.json'));
const out = mkdtempSync(path.join(tmpdir(), 'corvane-drawing-bench-'));
const vite = path.join(path.dirname(require.resolve('vite/package.json')), 'bin/vite.js');
execFileSync(process.execPath, [vite, 'build', '--config', 'vite.gallery.config.ts', '--outDir', out, '--emptyOutDir', '--logLevel', 'warn'], { cwd: webDir, stdio: 'inherit' });

const site = await startStaticServer(out);
const browser = await launchBrowser();
let result;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`${site.origin}/gallery/bench.html`);
  await page.waitForFunction(() => window.benchResult !== undefined, null, { timeout: 240000 });
  result = await page.evaluate(() => window.benchResult);
} finally {
  await browser.close();
  await site.close();
  rmSync(out, { recursive: true, force: true });
}

const ms = (v) => `${v.toFixed(3)} ms`;
let over = false;
const row = (name, figure, floor, ratio, limit) => {
  const ok = ratio <= limit;
  over ||= !ok;
  console.log(`${name.padEnd(22)} ${ms(figure).padStart(12)} vs ${ms(floor).padStart(12)}  ${ratio.toFixed(2)}x (limit ${limit}x) ${ok ? 'ok' : 'OVER'}`);
};
const h = result.heldKeys;
row('held keys (88)', h.drawingMs, h.floorMs, h.ratio, h.limit);
for (const [name, m] of Object.entries(result.mirrors)) row(`mirror ${name}`, m.draftMs, m.screenfulMs, m.ratio, m.limit);
const p = result.preparation;
console.log(`preparation            ${ms(p.prepareMs).padStart(12)} (parse + serialise alone ${ms(p.parseAndSerialiseMs)}, ${(p.markupBytes / 1024).toFixed(0)} KiB of markup)`);
process.exit(over ? 1 : 0);

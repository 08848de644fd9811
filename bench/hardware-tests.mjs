#!/usr/bin/env node
// The hardware test pages in Chromium, against their floor in the same run: 91 key-switch events
// in a burst until the drawing shows them, and one backlight chase step, each against toggling
// the same classes on the prepared art by hand (limit 3x).
// Usage: node bench/hardware-tests.mjs   (exits 1 when a figure is over its limit)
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
const out = mkdtempSync(path.join(tmpdir(), 'corvane-hardware-bench-'));
const vite = path.join(path.dirname(require.resolve('vite/package.json')), 'bin/vite.js');
execFileSync(process.execPath, [vite, 'build', '--config', 'vite.gallery.config.ts', '--outDir', out, '--emptyOutDir', '--logLevel', 'warn'], { cwd: webDir, stdio: 'inherit' });

const site = await startStaticServer(out);
const browser = await launchBrowser();
let result;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => console.error(e));
  await page.goto(`${site.origin}/gallery/hardware-bench.html`);
  await page.waitForFunction(() => window.benchResult !== undefined, null, { timeout: 240000 });
  result = await page.evaluate(() => window.benchResult);
} finally {
  await browser.close();
  await site.close();
  rmSync(out, { recursive: true, force: true });
}

let ok = true;
for (const [name, f] of [[`switch burst (${result.burst.events} events)`, result.burst], ['chase step', result.chase]]) {
  const within = f.ratio <= f.limit;
  ok &&= within;
  console.log(`${name}  ${f.pageMs.toFixed(3)} ms vs ${f.floorMs.toFixed(3)} ms  ${f.ratio.toFixed(2)}x (limit ${f.limit}x) ${within ? 'ok' : 'OVER'}`);
}
process.exit(ok ? 0 : 1);

#!/usr/bin/env node
// Frame pacing of the speed dials in Chromium against its floor in the same run: the full dial
// and three mini dials following 10 presses a second, against the same gauges turned by plain
// CSS rotation. Limits: p95 frame interval at most 1.1x the floor's, and 60 fps held (58 or more).
// Usage: node bench/dial.mjs   (exits 1 when a figure is over its limit)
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
const out = mkdtempSync(path.join(tmpdir(), 'corvane-dial-bench-'));
const vite = path.join(path.dirname(require.resolve('vite/package.json')), 'bin/vite.js');
execFileSync(process.execPath, [vite, 'build', '--config', 'vite.gallery.config.ts', '--outDir', out, '--emptyOutDir', '--logLevel', 'warn'], { cwd: webDir, stdio: 'inherit' });

const site = await startStaticServer(out);
const browser = await launchBrowser();
let result;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  await page.goto(`${site.origin}/gallery/dial-bench.html`);
  await page.waitForFunction(() => window.benchResult !== undefined, null, { timeout: 120000 });
  result = await page.evaluate(() => window.benchResult);
} finally {
  await browser.close();
  await site.close();
  rmSync(out, { recursive: true, force: true });
}

const { floor, dials, ratio, limit, minFps } = result;
const line = (name, f) => console.log(`${name.padEnd(28)} p95 ${f.p95Ms.toFixed(2)} ms, ${f.fps.toFixed(1)} fps over ${f.frames} frames`);
line('dials following the rate', dials);
line('floor (CSS rotation)', floor);
const ok = ratio <= limit && dials.fps >= minFps;
console.log(`p95 ratio ${ratio.toFixed(3)}x (limit ${limit}x), ${dials.fps.toFixed(1)} fps (at least ${minFps}) ${ok ? 'ok' : 'OVER'}`);
process.exit(ok ? 0 : 1);

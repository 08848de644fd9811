#!/usr/bin/env node
// The sync review's "Show diff" figure in Chromium, against its floor in the same run: two
// 5,000-line values opened as a diff against the same two columns drawn without highlights
// (limit 2x).
// Usage: node bench/sync-diff.mjs   (exits 1 when the figure is over its limit)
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
const out = mkdtempSync(path.join(tmpdir(), 'corvane-diff-bench-'));
const vite = path.join(path.dirname(require.resolve('vite/package.json')), 'bin/vite.js');
execFileSync(process.execPath, [vite, 'build', '--config', 'vite.gallery.config.ts', '--outDir', out, '--emptyOutDir', '--logLevel', 'warn'], { cwd: webDir, stdio: 'inherit' });

const site = await startStaticServer(out);
const browser = await launchBrowser();
let result;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`${site.origin}/gallery/diff-bench.html`);
  await page.waitForFunction(() => window.benchResult !== undefined, null, { timeout: 240000 });
  result = await page.evaluate(() => window.benchResult);
} finally {
  await browser.close();
  await site.close();
  rmSync(out, { recursive: true, force: true });
}

const v = result.showDiff;
const ok = v.ratio <= v.limit;
console.log(`show diff (2 x ${v.lines} lines)  ${v.diffMs.toFixed(3)} ms vs ${v.floorMs.toFixed(3)} ms  ${v.ratio.toFixed(2)}x (limit ${v.limit}x) ${ok ? 'ok' : 'OVER'}`);
process.exit(ok ? 0 : 1);

#!/usr/bin/env node
// Figures of the account form's time-zone options in Chromium, over every zone the platform lists:
// - the options built a second time with the kept formatters, against the first build (limit a
//   fifth of it);
// - one filter keystroke over the options, against a plain substring filter over the same labels
//   (limit 3x).
// Usage: node bench/time-zones.mjs   (exits 1 when a figure is over its limit)
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../tests/e2e/lib/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(here, '../apps/corvane-ui/web');
const require = createRequire(path.join(webDir, 'package.json'));
const esbuild = require('esbuild');
const bundle = esbuild.buildSync({
  entryPoints: [path.join(webDir, 'src/features/account/time-zones.ts')],
  bundle: true,
  write: false,
  format: 'iife',
  globalName: 'TimeZones',
}).outputFiles[0].text;

const browser = await launchBrowser();
let result;
try {
  const page = await browser.newPage();
  await page.setContent('<!doctype html><title>time zones</title>');
  await page.addScriptTag({ content: bundle });
  result = await page.evaluate(() => {
    const { offsetLabeller, timeZoneOptions, filterZoneOptions } = window.TimeZones;
    const zones = Intl.supportedValuesOf('timeZone');
    const now = new Date();
    const median = (runs) => runs.sort((a, b) => a - b)[Math.floor(runs.length / 2)];
    // The page's clock is coarse, so each sample is 100 calls.
    const time = (fn, times) => {
      const runs = [];
      for (let i = 0; i < times; i++) {
        const t0 = performance.now();
        for (let j = 0; j < 100; j++) fn();
        runs.push((performance.now() - t0) / 100);
      }
      return median(runs);
    };
    const firstRuns = [];
    const rebuildRuns = [];
    let options = [];
    for (let i = 0; i < 7; i++) {
      const label = offsetLabeller();
      let t0 = performance.now();
      options = timeZoneOptions(zones, [], label, now);
      firstRuns.push(performance.now() - t0);
      t0 = performance.now();
      timeZoneOptions(zones, [], label, now);
      rebuildRuns.push(performance.now() - t0);
    }
    const labels = options.map((o) => o.label);
    const keystrokeMs = time(() => filterZoneOptions(options, 'am'), 51);
    const plainMs = time(() => labels.filter((l) => l.toLowerCase().includes('am')), 51);
    return { zones: zones.length, firstMs: median(firstRuns), rebuildMs: median(rebuildRuns), keystrokeMs, plainMs };
  });
} finally {
  await browser.close();
}

const ms = (v) => `${v.toFixed(3)} ms`;
const rebuildRatio = result.rebuildMs / result.firstMs;
const keyRatio = result.keystrokeMs / Math.max(result.plainMs, 0.001);
const rebuildOk = rebuildRatio <= 0.2;
const keyOk = keyRatio <= 3;
console.log(`time-zone options (${result.zones} zones): first ${ms(result.firstMs)}, rebuild ${ms(result.rebuildMs)}  ${rebuildRatio.toFixed(3)} (limit 0.2) ${rebuildOk ? 'ok' : 'OVER'}`);
console.log(`filter keystroke: ${ms(result.keystrokeMs)} vs plain ${ms(result.plainMs)}  ${keyRatio.toFixed(2)}x (limit 3x) ${keyOk ? 'ok' : 'OVER'}`);
process.exit(rebuildOk && keyOk ? 0 : 1);

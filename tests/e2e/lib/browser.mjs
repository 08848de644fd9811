// Launches Debian's Chromium (found on PATH) through playwright-core; never a downloaded browser.
// Playwright gives every launch a fresh, empty profile of its own.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export function chromiumPath() {
  if (process.env.CORVANE_CHROMIUM) return process.env.CORVANE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('chromium not found on PATH (set CORVANE_CHROMIUM)');
}

/**
 * `webgl`: for the 3D views' tests only, WebGL through SwiftShader, Chromium's software renderer
 * (headless Chromium has no GPU, and newer ones refuse the software fallback unless asked).
 */
export async function launchBrowser({ webgl = false } = {}) {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...(webgl ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : []),
    ],
  });
}

export function artifactPath(name) {
  return path.join(process.env.CORVANE_ARTIFACTS ?? tmpdir(), name);
}

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** The axe-core violations of serious or critical impact on the page (or the selected part), one line each. */
export async function seriousViolations(page, selector = null) {
  await page.evaluate(axeSource);
  return page.evaluate(async (s) => {
    const result = await window.axe.run(s === null ? document : document.querySelector(s), { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }, selector);
}

/** The RGBA values at `points` ([x, y] pairs) of a PNG given as base64, decoded by the page. */
export async function pngPixels(page, pngBase64, points) {
  return page.evaluate(
    async ({ data, points }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(image, 0, 0);
      const all = ctx.getImageData(0, 0, image.width, image.height).data;
      return points.map(([x, y]) => {
        const at = (Math.round(y) * image.width + Math.round(x)) * 4;
        return [all[at], all[at + 1], all[at + 2], all[at + 3]];
      });
    },
    { data: pngBase64, points },
  );
}

/** The page's main-thread task time so far, in seconds (CDP Performance metrics must be enabled on `cdp`). */
export async function taskSeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

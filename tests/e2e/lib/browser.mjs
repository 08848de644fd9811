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

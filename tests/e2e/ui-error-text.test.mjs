// Error lines of the pages, drawn by the built style sheets on the page's own surface in both
// themes: each must be readable (no contrast violation) and in the error colour.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { builtUi, startStaticServer } from './lib/ui-fixture.mjs';

// Each error text as its page marks it up.
const LINES = [
  ['keymap editor footer', '<p class="km-foot-text" data-error="true">That key can’t be changed.</p>'],
  ['keymap import status', '<p class="km-transfer-status" data-tone="error">The file isn’t a keymap.</p>'],
  ['keymap review badge', '<div class="km-review-item" data-badge="BLOCKED"><span class="km-review-badge">BLOCKED</span></div>'],
  ['macro test error', '<p class="macros-test-error">The macro couldn’t run.</p>'],
  ['draft never synced', '<p class="qm-drafts-never-synced">This draft has never synced — there is no cloud copy.</p>'],
  ['custom keymap error', '<p class="ck-error">That name is taken.</p>'],
  ['power capture stopped early', '<div class="pw-error-text">stopped early</div>'],
  ['cloud sync failed row', '<ul class="qm-cloud-sync__rows"><li data-tone="error">Last sync failed</li></ul>'],
];

let browser;
let site;
before(async () => {
  const dist = builtUi();
  site = await startStaticServer(dist);
  browser = await launchBrowser();
  const sheets = readdirSync(path.join(dist, 'assets')).filter((f) => f.endsWith('.css'));
  site.page = (theme) =>
    `<!doctype html><html lang="en" data-theme="${theme}"><head><title>Error texts</title>` +
    sheets.map((f) => `<link rel="stylesheet" href="/assets/${f}">`).join('') +
    `</head><body><main>${LINES.map(([name, html]) => `<section aria-label="${name}">${html}</section>`).join('')}</main></body></html>`;
});
after(async () => {
  await browser?.close();
  await site?.close();
});

for (const theme of ['light', 'dark']) {
  test(`error texts in the ${theme} theme are readable and in the error colour`, async () => {
    const page = await browser.newPage();
    try {
      await page.route(`${site.origin}/error-texts`, (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: site.page(theme) }));
      await page.goto(`${site.origin}/error-texts`);
      const colours = await page.evaluate(() => {
        const probe = document.createElement('span');
        probe.style.color = 'var(--qm-error)';
        document.body.append(probe);
        const error = getComputedStyle(probe).color;
        return [...document.querySelectorAll('section')].map((s) => {
          const text = s.querySelector('p, .km-review-badge, .pw-error-text, li');
          return [s.getAttribute('aria-label'), getComputedStyle(text).color === error];
        });
      });
      assert.deepEqual(colours, LINES.map(([name]) => [name, true]));
      assert.deepEqual(await seriousViolations(page), []);
      await page.screenshot({ path: artifactPath(`error-texts-${theme}.png`), fullPage: true });
    } finally {
      await page.close();
    }
  });
}

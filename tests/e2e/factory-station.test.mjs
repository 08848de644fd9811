// The factory station in a build that carries it, over the service stand-in: the frame and its
// tabs, the unit check of the stand-in's keyboard, and the station settings with their warning.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { FACTORY_BUILD } from './lib/factory-station.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

let browser;
let site;

before(async () => {
  site = await startStaticServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

describe('factory station', () => {
  test('scans the stand-in’s unit and edits the station settings', async () => {
    const service = await startServiceStandIn();
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    try {
      await installScriptedBridge(page, { wsUrl: service.url, commands: FACTORY_BUILD });
      await page.goto(`${site.origin}/`);
      await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 20_000 });
      await page.evaluate(() => (window.location.hash = '#/factory'));
      await page.getByRole('heading', { name: 'Factory Mode' }).waitFor();

      await page.getByLabel('Serial').fill('bv25010001');
      const rows = page.getByRole('list', { name: 'Unit check' });
      await rows.getByText('BV25010001 = scan').waitFor();
      await rows.getByText('USB — n/a').waitFor();
      assert.deepEqual(await seriousViolations(page), []);
      await page.screenshot({ path: artifactPath('factory-scan.png'), fullPage: true });

      await page.getByRole('tab', { name: 'Settings' }).click();
      const timer = page.getByLabel('Timer test jogs (signed ticks)');
      await timer.waitFor();
      assert.equal(await page.getByLabel('Expected firmware version').inputValue(), '2.4.1');
      assert.equal(await page.getByLabel('Required USB-PD contract (V)').inputValue(), '9');
      await timer.fill('240, -240');
      assert.match(await page.getByTestId('timer-jog-warning').textContent(), /^240 ticks is 4\.0 full drum rotations — roughly 24 s/);
      assert.deepEqual(await seriousViolations(page), []);
      await page.screenshot({ path: artifactPath('factory-settings.png'), fullPage: true });
    } finally {
      await context.close();
      await service.close();
    }
  });
});

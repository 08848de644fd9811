// The factory station in a build that carries it, over the service stand-in: the frame and its
// tabs, the unit check of the stand-in's keyboard, and the station settings with their warning.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './lib/browser.mjs';
import { check, openStation } from './lib/factory-station.mjs';
import { startStaticServer } from './lib/ui-fixture.mjs';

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
  test('scans the stand-in’s unit and edits the station settings', async (t) => {
    const { page } = await openStation({ browser, site, t, unit: {} });

    await page.getByLabel('Serial').fill('bv25010001');
    const rows = page.getByRole('list', { name: 'Unit check' });
    await rows.getByText('BV25010001 = scan').waitFor();
    await rows.getByText('USB — n/a').waitFor();
    await check(page, 'factory-scan.png');

    await page.getByRole('tab', { name: 'Settings' }).click();
    const timer = page.getByLabel('Timer test jogs (signed ticks)');
    await timer.waitFor();
    assert.equal(await page.getByLabel('Expected firmware version').inputValue(), '2.4.1');
    assert.equal(await page.getByLabel('Required USB-PD contract (V)').inputValue(), '9');
    await timer.fill('240, -240');
    assert.match(await page.getByTestId('timer-jog-warning').textContent(), /^240 ticks is 4\.0 full drum rotations — roughly 24 s/);
    await check(page, 'factory-settings.png');
  });
});

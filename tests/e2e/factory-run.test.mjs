// A test run at the factory station as an operator goes through it, over the service stand-in:
// the scan and Start, the pages of the run, the result and its record in History, and a start the
// service refuses.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

const FACTORY_BUILD = {
  'plugin:app|version': '1.0.1',
  get_onboarding_complete: true,
  host_os: 'linux',
  internal_build: true,
  bench_power_enabled: false,
  factory_mode_enabled: true,
};
const UNIT = 'tallowmere-sim-1';
const SERIAL = 'BV25010001';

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

/** The station page over a fresh stand-in whose unit has the changes given. */
async function openStation(t, unit) {
  const service = await startServiceStandIn();
  await service.control('POST', '/devices/update', { device_id: UNIT, changes: unit });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  t.after(async () => {
    await context.close();
    await service.close();
  });
  const page = await context.newPage();
  await installScriptedBridge(page, { wsUrl: service.url, commands: FACTORY_BUILD });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 20_000 });
  await page.evaluate(() => (window.location.hash = '#/factory'));
  await page.getByRole('heading', { name: 'Factory Mode' }).waitFor();
  return { page, service };
}

async function scanAndStart(page) {
  await page.getByLabel('Serial').fill(SERIAL.toLowerCase());
  const rows = page.getByRole('list', { name: 'Unit check' });
  await rows.getByText(`${SERIAL} = scan`).waitFor();
  const start = page.getByRole('button', { name: 'Start' });
  await page.waitForFunction(() => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Start' && !b.disabled));
  await start.click();
}

async function check(page, name) {
  assert.deepEqual(await seriousViolations(page), []);
  await page.screenshot({ path: artifactPath(name), fullPage: true });
}

describe('factory run', () => {
  test('a healthy unit starts a run on the inputs page with the run footer', async (t) => {
    const { page, service } = await openStation(t, { motor_firmware_version: '2.4.1' });
    await scanAndStart(page);
    await page.getByRole('heading', { name: '2. HMI inputs' }).waitFor();
    const [runId] = (await service.control('GET', '/state')).factory_runs.open_runs;
    await page.getByText(`Run ${runId.slice(0, 8)} · step 2 of 5`).waitFor();
    await page.getByText(new RegExp(`^${SERIAL} · \\d+:\\d{2}$`)).waitFor();
    await check(page, 'factory-run-hmi.png');
  });

  test('a start the service refuses lists its gate and lands in History', async (t) => {
    // The verify answer still matches, so the page lets Start through; the service's own gate
    // reads the unit's firmware and refuses.
    const { page } = await openStation(t, { motor_firmware_version: '2.4.1', firmware_version: '2.4.0' });
    await scanAndStart(page);
    const refusal = page.getByTestId('start-refused');
    await refusal.getByText('Firmware version: 2.4.0 (need 2.4.1)').waitFor();
    await check(page, 'factory-run-refused.png');

    await page.getByRole('tab', { name: 'History' }).click();
    await page.getByRole('button', { name: `Report of ${SERIAL}` }).click();
    await page.getByText('start refused — firmware-version: 2.4.0 (need 2.4.1)').waitFor();
  });
});

// The Tallowmere overview in the built user interface against the service stand-in, used as a new
// user would: without a device, the timer and wordometer with the drums following, the backlight
// and its failure, the idle timeouts, the drum colour previews, held keys and aux presses.
// Screenshots go to the artifacts folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

const D = 'tallowmere-sim-1';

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

async function openOverview({ tallowmere = true, colorScheme = 'light', prepare } = {}) {
  const service = await startServiceStandIn({ device: tallowmere });
  if (prepare) await prepare(service);
  const context = await browser.newContext({ colorScheme, viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux' },
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => window.location.hash === '#/overview' || window.location.hash === '#/home', null, { timeout: 20_000 });
  await page.evaluate(() => {
    window.location.hash = '#/overview';
  });
  if (tallowmere) await page.getByRole('heading', { level: 1, name: 'Tallowmere' }).waitFor();
  return {
    page,
    service,
    async journal(method) {
      const { calls } = await service.control('GET', '/calls');
      return calls.filter((c) => c.event === 'call' && c.method === method);
    },
    async close() {
      await context.close();
      await service.close();
    },
  };
}

const card = (page, name) => page.getByRole('region', { name });
const drumDigits = (page, which) =>
  page.evaluate((w) => [...document.querySelectorAll('.tm-drum')][w === 'timer' ? 0 : 1]?.textContent ?? '', which);

async function until(check, what, timeout = 10_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

describe('overview page', () => {
  test('without a device: the name, "Not connected", a ghosted drawing, no Start/Stop, and the slots text', async () => {
    const app = await openOverview({ tallowmere: false });
    try {
      const { page, service } = app;
      // While the service is there the frame sends the overview without a Tallowmere home; while
      // it is away the page stays and shows itself without a device.
      await page.waitForFunction(() => window.location.hash === '#/home');
      await service.control('POST', '/exit', {});
      await page.getByText('Not connected to Corvane’s background service').waitFor();
      await page.evaluate(() => {
        window.location.hash = '#/overview';
      });
      await page.getByText('Not connected', { exact: true }).waitFor();
      await page.getByText('Not connected — plug in over USB or pair over Bluetooth').waitFor();
      await page.getByText('USB + 3 BLE slots').waitFor();
      assert.equal(await page.getByRole('button', { name: 'Start', exact: true }).count(), 0);
      assert.equal(await page.getByRole('button', { name: 'Stop', exact: true }).count(), 0);
      assert.equal(await page.locator('.ov-drawing [style*="--qm-device-ghost"]').count(), 1);
      await page.screenshot({ path: artifactPath('ui-overview-no-device.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
    } finally {
      await app.close();
    }
  });

  for (const theme of ['light', 'dark']) {
    test(`with a device in the ${theme} theme: screenshot and no serious accessibility violations`, async () => {
      const app = await openOverview({ colorScheme: theme });
      try {
        const { page } = app;
        await page.getByText('BV25010001 · Firmware v2.4.1').waitFor();
        await page.getByRole('main').getByText('Active on USB').waitFor();
        await card(page, 'TIMER').getByRole('button', { name: 'Start', exact: true }).waitFor();
        await page.screenshot({ path: artifactPath(`ui-overview-${theme}.png`), fullPage: true });
        assert.deepEqual(await seriousViolations(page), []);
      } finally {
        await app.close();
      }
    });
  }

  test('Start/Stop reaches the stand-in and the drum follows; added words show; matching 1234 shows it', async () => {
    const app = await openOverview();
    try {
      const { page, service } = app;
      const timer = card(page, 'TIMER');
      await timer.getByRole('button', { name: 'Start', exact: true }).click();
      await timer.getByRole('button', { name: 'Stop', exact: true }).waitFor();
      await timer.getByText('Counting up', { exact: true }).waitFor();
      assert.equal((await app.journal('timer.start')).length, 1);
      const state = await service.control('GET', '/state');
      assert.equal(state.tallowmere[D].timer.running, true);
      assert.equal(await page.locator('.tm-drum').first().getAttribute('data-lit'), 'true');
      await timer.getByRole('button', { name: 'Stop', exact: true }).click();
      await timer.getByText('Counting up · paused', { exact: true }).waitFor();
      assert.equal(await page.locator('.tm-drum').first().getAttribute('data-lit'), 'false');

      const wordo = card(page, 'WORDOMETER');
      await wordo.getByTestId('wordo-value').filter({ hasText: '0' }).waitFor();
      await service.control('POST', '/wordometer/words', { device_id: D, count: 7 });
      await wordo.getByTestId('wordo-value').filter({ hasText: '7' }).waitFor();
      await wordo.getByTestId('wordo-value').click();
      const dialog = page.getByRole('dialog', { name: 'Match the wordometer count' });
      await dialog.getByLabel('Words shown on the wheels').fill('100,000,000');
      await dialog.getByRole('button', { name: 'Match' }).click();
      await dialog.getByText('Enter a whole number (0–99,999,999).').waitFor();
      await dialog.getByLabel('Words shown on the wheels').fill('1234');
      await dialog.getByLabel('Words shown on the wheels').press('Enter');
      await wordo.getByTestId('wordo-value').filter({ hasText: '1,234' }).waitFor();
      await until(async () => (await drumDigits(page, 'wordometer')).endsWith('00001234'), 'the wordometer drum to read 1234');
      await service.control('POST', '/wordometer/words', { device_id: D, count: 6 });
      await wordo.getByTestId('wordo-value').filter({ hasText: '1,240' }).waitFor();
    } finally {
      await app.close();
    }
  });

  test('level 5 sends 179 once with "USB power recommended"; a failed send restores the reported state', async () => {
    const app = await openOverview();
    try {
      const { page, service } = app;
      await service.control('DELETE', '/calls');
      await page.getByRole('button', { name: 'Level 5' }).click();
      await page.getByText('USB power recommended').waitFor();
      await until(async () => (await app.journal('device.led.setAll')).length === 1, 'one backlight send');
      await new Promise((r) => setTimeout(r, 300));
      const sends = await app.journal('device.led.setAll');
      assert.deepEqual(sends.map((c) => c.params), [{ device_id: D, h: 0, s: 0, v: 179 }]);

      await service.control('POST', '/faults', { method: 'device.led.setAll', error: { code: -32000, message: 'busy' } });
      await page.getByRole('button', { name: 'Level 1' }).click();
      await page.getByText('Couldn’t set the backlight. Restored the device’s last reported state.').waitFor();
      assert.equal(await page.getByRole('button', { name: 'Level 5' }).getAttribute('aria-pressed'), 'true');
    } finally {
      await app.close();
    }
  });

  test('the idle timeouts save and reset', async () => {
    const app = await openOverview();
    try {
      const { page, service } = app;
      const dim = page.getByLabel('Dim after (s)');
      await until(async () => (await dim.inputValue()) === '60', 'the stored dim timeout');
      await dim.fill('70000');
      await page.getByRole('group', { name: 'Idle' }).getByRole('button', { name: 'Save' }).click();
      await page.getByText('Enter whole seconds (0–65535; 0 = never).').waitFor();
      await dim.fill('0');
      await page.getByRole('group', { name: 'Idle' }).getByRole('button', { name: 'Save' }).click();
      await page.getByRole('group', { name: 'Idle' }).getByRole('button', { name: 'Reset to default' }).waitFor();
      assert.deepEqual((await service.control('GET', '/state')).tallowmere[D].power, { dim_secs: 0, sleep_secs: 600 });
      await page.getByRole('group', { name: 'Idle' }).getByRole('button', { name: 'Reset to default' }).click();
      await until(async () => (await page.getByRole('group', { name: 'Idle' }).getByRole('button', { name: 'Reset to default' }).count()) === 0, 'the reset button to go');
      assert.deepEqual((await service.control('GET', '/state')).tallowmere[D].power, { dim_secs: 60, sleep_secs: 600 });
      assert.equal(await dim.inputValue(), '60');
    } finally {
      await app.close();
    }
  });

  test('slow previews never overlap and the newest wins; closing unsaved writes back with "count-down"', async () => {
    const app = await openOverview();
    try {
      const { page, service } = app;
      await card(page, 'TIMER').getByRole('button', { name: 'Backlight' }).click();
      const dialog = page.getByRole('dialog', { name: 'Timer backlight' });
      await dialog.getByRole('button', { name: 'Edit Count-down color' }).waitFor();
      await page.screenshot({ path: artifactPath('ui-overview-drum-dialog.png') });
      // Long enough for the screenshot and three more clicks to happen while the first preview is out.
      await service.control('POST', '/faults', { method: 'device.drumLed.setAll', delay_ms: 1500 });
      await service.control('DELETE', '/calls');
      await dialog.getByRole('button', { name: 'Edit Count-down color' }).click();
      const editor = page.getByRole('dialog', { name: 'Count-down color' });
      await editor.getByRole('radio', { name: 'Off' }).click();
      await page.screenshot({ path: artifactPath('ui-overview-drum-editor.png') });
      await editor.getByRole('radio', { name: 'On' }).click();
      await editor.getByRole('radio', { name: 'Off' }).click();
      await editor.getByRole('radio', { name: 'On' }).click();
      await until(async () => (await app.journal('device.drumLed.setAll')).filter((c) => c.answered_ms !== null).length === 2, 'two previews answered', 10_000);
      const previews = await app.journal('device.drumLed.setAll');
      assert.deepEqual(previews.map((c) => c.params.v > 0), [false, true]);
      assert.ok(previews[1].started_ms >= previews[0].answered_ms, 'the second preview started after the first was answered');

      await service.control('DELETE', '/faults');
      await service.control('POST', '/faults', { method: 'device.drumLed.setAll', delay_ms: 400 });
      await editor.getByRole('radio', { name: 'Off' }).click();
      await editor.getByRole('button', { name: 'Cancel' }).click();
      await until(async () => (await app.journal('device.drumColors.set')).length === 1, 'the write-back');
      const [writeBack] = await app.journal('device.drumColors.set');
      assert.deepEqual(writeBack.params, { device_id: D, state: 'count-down', color: { h: 165, s: 223, v: 255 } });
      const all = await app.journal('device.drumLed.setAll');
      assert.ok(writeBack.started_ms >= all.at(-1).answered_ms, 'the write-back follows the preview in flight');
    } finally {
      await app.close();
    }
  });

  test('a key press from the control channel lights its key; an aux press flashes; the art survives three clock ticks', async () => {
    const app = await openOverview();
    try {
      const { page, service } = app;
      await page.getByRole('main').getByText('Active on USB').waitFor();
      await page.evaluate(() => {
        window.__artNode = document.querySelector('.tm-drum')?.closest('svg');
      });
      await until(async () => (await service.control('POST', '/notify', { topic: 'device.keyPresses.event', device_id: D, params: { device_id: D, row: 2, col: 1, pressed: true } })).delivered > 0, 'the key-press subscription');
      await until(() => page.evaluate(() => document.querySelector('.tm-held[data-held-for="qwe-q"]') !== null), 'a held key drawn');
      await new Promise((r) => setTimeout(r, 3200));
      assert.equal(await page.evaluate(() => window.__artNode?.isConnected === true && window.__artNode === document.querySelector('.tm-drum')?.closest('svg')), true);

      await service.control('POST', '/aux', { device_id: D, kind: 'timer-toggle' });
      await card(page, 'TIMER').getByRole('button', { name: 'Stop', exact: true }).waitFor();
    } finally {
      await app.close();
    }
  });

  test('the backlight popover: screenshot', async () => {
    const app = await openOverview();
    try {
      const { page } = app;
      await page.getByRole('button', { name: 'Custom…' }).click();
      await page.getByRole('dialog', { name: 'Custom color' }).waitFor();
      await page.getByRole('dialog', { name: 'Custom color' }).getByLabel('HEX').waitFor();
      await page.screenshot({ path: artifactPath('ui-overview-backlight-popover.png') });
      await page.keyboard.press('Escape');
      await until(async () => (await page.getByRole('dialog', { name: 'Custom color' }).count()) === 0, 'the popover to close');
    } finally {
      await app.close();
    }
  });
});

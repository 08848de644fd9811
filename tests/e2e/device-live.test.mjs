// The connected-device page of the built user interface against the service stand-in's writing
// devices: each device's page, drive mode and its "Open drive →", key lighting from the device's
// key codes, a pairing confirmed on the device, and a configuration change the device refuses.
// Each device's page passes the accessibility check in both themes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer, watchCsp } from './lib/ui-fixture.mjs';

const M = 'marrowin-sim-1';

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

async function openDevice(deviceId, { commands = {} } = {}) {
  const service = await startServiceStandIn({
    device: false,
    args: ['--writing-device', 'nimbo', '--writing-device', 'marrowin', '--writing-device', 'hearthdeck'],
  });
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', ...commands },
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(home|device-live|overview)/.test(window.location.hash), null, { timeout: 15_000 });
  await page.evaluate((id) => {
    window.location.hash = `#/device-live/${id}`;
  }, deviceId);
  await page.getByTestId('connected-device-page').waitFor({ timeout: 15_000 });
  return {
    page,
    service,
    refusals,
    control: (route, body) => service.control('POST', route, body),
    calls: async (method) => (await service.control('GET', '/calls')).calls.filter((c) => c.method === method).map((c) => c.params),
    async close() {
      await context.close();
      await service.close();
    },
  };
}

describe('connected-device page', () => {
  for (const [id, title, line, battery] of [
    ['nimbo-sim-1', 'Nimbo', 'Signed in User: writer@example.com', 'Battery 64%'],
    ['marrowin-sim-1', 'Marrowin', 'Signed in User: writer@example.com', 'Battery 92% · Charging'],
    ['hearthdeck-sim-1', 'Hearthdeck', 'Signed in User: writer@example.com', 'Battery 41%'],
  ]) {
    test(`shows the ${title} with its sections`, async () => {
      const app = await openDevice(id);
      const { page } = app;
      try {
        await page.getByRole('heading', { name: title, level: 1 }).waitFor();
        await page.getByTestId('signed-in-line').filter({ hasText: line }).waitFor({ timeout: 10_000 });
        assert.equal(await page.getByTestId('connection-line').textContent(), 'Connected over USB');
        await page.getByRole('img', { name: battery, exact: true }).waitFor();
        await page.getByRole('region', { name: 'SETTINGS' }).getByText('Backlight', { exact: true }).waitFor();
        await page.getByRole('region', { name: 'DEVICE CONFIG' }).getByLabel('Font').waitFor();
        await page.locator('[data-testid="device-drawing"] svg').first().waitFor();
        await page.screenshot({ path: artifactPath(`ui-device-live-${title.toLowerCase()}.png`), fullPage: true });
        assert.deepEqual(app.refusals, []);
        for (const colorScheme of ['light', 'dark']) {
          await page.emulateMedia({ colorScheme });
          assert.deepEqual(await seriousViolations(page), [], `${colorScheme} theme`);
        }
      } finally {
        await app.close();
      }
    });
  }

  test('drive mode ghosts the drawing, offers the drive and hands its path to the host', async () => {
    const app = await openDevice(M, { commands: { ipc_open_path: { reject: 'refusing to open a path outside a removable volume' } } });
    const { page } = app;
    try {
      const usb = page.getByRole('region', { name: 'USB DRIVE' });
      await usb.getByRole('switch', { name: 'Show as a USB drive' }).click();
      // The record's mode and the switch's own event come apart; the banner settles on both.
      const banner = page.getByTestId('drive-banner').filter({ hasText: 'Turn off' });
      await banner.waitFor();
      assert.equal(
        await banner.textContent(),
        'Marrowin is showing as a USB drive on this computer at /media/writer/MARROWIN. Turn off “Show as a USB drive” to change settings and see your drafts here.',
      );
      assert.equal(await page.getByTestId('device-drawing').getAttribute('data-ghosted'), 'true');
      assert.equal(await page.getByTestId('connection-line').textContent(), 'Showing as a USB drive on this computer');
      await page.getByRole('region', { name: 'SETTINGS' }).getByText('Turn off “Show as a USB drive” to change settings.').waitFor();
      await page.screenshot({ path: artifactPath('ui-device-live-drive-mode.png'), fullPage: true });

      await page.getByRole('button', { name: 'Open drive →' }).click();
      await page.getByTestId('toast').getByText('Couldn’t open the drive: refusing to open a path outside a removable volume.').waitFor();
      const opened = await page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'ipc_open_path'));
      assert.deepEqual(opened, [{ command: 'ipc_open_path', args: { path: '/media/writer/MARROWIN' } }]);

      // Without a mount path there is nothing to open.
      await app.control('/devices/update', { device_id: M, changes: { mount_path: null } });
      await page.getByTestId('drive-banner').filter({ hasText: 'on this computer. Turn off' }).waitFor();
      assert.equal(await page.getByRole('button', { name: 'Open drive →' }).count(), 0);
    } finally {
      await app.close();
    }
  });

  test('key codes from the device light the Marrowin drawing; a pairing confirmed on the device says so', async () => {
    const app = await openDevice(M);
    const { page } = app;
    try {
      await page.locator('[data-testid="device-drawing"] svg').first().waitFor();
      // The page subscribes once; a key held on the device lights its X11 code (event code + 8).
      let delivered = 0;
      for (let i = 0; i < 50 && delivered === 0; i++) {
        ({ delivered } = await app.control('/devices/keycode', { device_id: M, code: 30, pressed: true }));
        if (delivered === 0) await new Promise((r) => setTimeout(r, 100));
      }
      assert.equal(delivered, 1);
      await page.locator('[data-held="38"]').waitFor();
      await app.control('/devices/keycode', { device_id: M, code: 30, pressed: false });
      await page.locator('[data-held="38"]').waitFor({ state: 'detached' });
      assert.deepEqual(await app.calls('device.keycodes.subscribe'), [{ device_id: M }]);

      const pairing = page.getByRole('region', { name: 'PAIRING' });
      await pairing.getByRole('button', { name: 'Pair with this computer' }).click();
      await pairing.getByText('Confirm on your Marrowin').waitFor();
      await app.control('/devices/pairing/end', { device_id: M });
      await page.getByTestId('toast').getByText('Marrowin paired with this computer.').waitFor();
      await pairing.getByText('Paired with the Marrowin. The link is unlocked for this session.').waitFor();
    } finally {
      await app.close();
    }
  });

  test('a configuration change the device refuses is warned of, with its reason', async () => {
    const app = await openDevice(M);
    const { page } = app;
    try {
      const config = page.getByRole('region', { name: 'DEVICE CONFIG' });
      await config.getByLabel('Font').waitFor();
      await app.control('/devices/script', { device_id: M, config_refusal: { field: 'font', reason: 'The font is locked by your school.' } });
      await config.getByLabel('Font').selectOption('2');
      await page.getByTestId('toast').getByText('The device declined the font change: The font is locked by your school.').waitFor();
      assert.deepEqual(await app.calls('device.config.set'), [{ device_id: M, field: 'font', value: '2' }]);
      assert.equal(await config.getByLabel('Font').inputValue(), '1');
    } finally {
      await app.close();
    }
  });
});

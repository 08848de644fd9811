// The connections page of the built user interface against the service stand-in's Tallowmere:
// the row in every slot state, guided pairing until the keyboard bonds, a cancelled window and
// one that closes without a bond, every slot action and forgetting the keyboard, a refusal, a
// host name that looks like markup, no device at all, and the Bluetooth-settings button per
// platform. Screenshots go to the artifacts folder; every page gets an accessibility check.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { eventually } from './lib/desktop.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer, watchCsp } from './lib/ui-fixture.mjs';

const D = 'tallowmere-sim-1';
const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const CLOSED = 'The pairing window closed without a connection. Try again and accept this computer’s Bluetooth prompt.';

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

async function openConnections({ tallowmere = true, colorScheme = 'light', userAgent, prepare } = {}) {
  const service = await startServiceStandIn({ device: tallowmere });
  const control = (route, body) => service.control('POST', route, body);
  if (prepare) await prepare(control);
  const context = await browser.newContext({ colorScheme, viewport: { width: 1280, height: 1000 }, ...(userAgent ? { userAgent } : {}) });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  const dialogs = [];
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux' },
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(home|overview)/.test(window.location.hash), null, { timeout: 20_000 });
  await page.evaluate(() => {
    window.location.hash = '#/connections';
  });
  const content = page.getByTestId('connections-page');
  await content.getByRole('heading', { level: 1, name: 'Connections' }).waitFor();
  return {
    page,
    content,
    service,
    control,
    refusals,
    dialogs,
    slot: (index) => content.getByTestId(`slot-${index}`),
    banner: () => content.getByTestId('connections-banner'),
    async calls(method) {
      const { calls } = await service.control('GET', '/calls');
      return calls.filter((c) => c.event === 'call' && c.method === method).map((c) => c.params);
    },
    async close() {
      await context.close();
      await service.close();
    },
  };
}

const HOUR = 3_600_000;
/** Two rows between them hold every state a slot can show. */
const ROWS = {
  'active-connected-paired-pairing': [
    [1, { state: 'connected', host_name: 'Studio iPad', os_profile: 'ios', signal_dbm: -48, peer_addr: 'F4:12:9A:3C:07:B1', last_seen_ms: Date.now() }],
    [2, { state: 'paired-but-not-connected', host_name: 'Kitchen laptop', os_profile: 'windows', last_seen_ms: Date.now() - 1.5 * HOUR }],
    [3, { state: 'pairing-in-progress' }],
  ],
  'forgotten-failed-empty': [
    [0, { active: false, state: 'connected' }],
    [1, { state: 'paired-but-not-connected', host_name: 'Old phone', likely_forgotten: true, active: true }],
    [2, { state: 'failed' }],
  ],
};

describe('connections page', () => {
  for (const theme of ['light', 'dark']) {
    for (const [name, changes] of Object.entries(ROWS)) {
      test(`the row with ${name} in the ${theme} theme`, async () => {
        const app = await openConnections({
          colorScheme: theme,
          prepare: async (control) => {
            for (const [slot_index, fields] of changes) await control('/slots', { device_id: D, slot_index, changes: fields });
          },
        });
        try {
          const { page, content, slot } = app;
          if (name.startsWith('active')) {
            await slot(0).filter({ hasText: 'Active' }).waitFor();
            await slot(1).filter({ hasText: 'Studio iPad' }).filter({ hasText: 'Connected' }).waitFor();
            await slot(2).filter({ hasText: 'Paired · 2 h ago' }).waitFor();
            await slot(3).filter({ hasText: 'Pairing…' }).waitFor();
          } else {
            await slot(0).filter({ hasText: 'Connected' }).waitFor();
            // Active wins over forgotten.
            await slot(1).filter({ hasText: 'Active' }).waitFor();
            await slot(2).filter({ hasText: 'Pairing failed' }).waitFor();
            await slot(3).filter({ hasText: 'Pair →' }).waitFor();
            await app.control('/slots', { device_id: D, slot_index: 1, changes: { active: false } });
            await slot(1).filter({ hasText: 'Host may have removed the pairing. Re-pair.' }).waitFor();
          }
          await content.getByText('Click a keycap to see its details.').waitFor();
          await page.screenshot({ path: artifactPath(`ui-connections-row-${name}-${theme}.png`), fullPage: true });
          assert.deepEqual(await seriousViolations(page), []);
          assert.deepEqual(app.refusals, []);
        } finally {
          await app.close();
        }
      });
    }
  }

  for (const theme of ['light', 'dark']) {
    test(`guided pairing on slot 2 until the keyboard bonds, in the ${theme} theme`, async () => {
      const app = await openConnections({ colorScheme: theme });
      try {
        const { page, content, slot } = app;
        await slot(2).click();
        const card = content.getByTestId('pairing-card');
        await card.getByText('BLUETOOTH · FUNCTION + 2').waitFor();
        await page.screenshot({ path: artifactPath(`ui-connections-pairing-card-${theme}.png`), fullPage: true });
        await card.getByRole('button', { name: 'Start guided pairing' }).click();
        await card.getByText('Pairing window open — waiting for your device…').waitFor();
        await slot(2).filter({ hasText: 'Pairing…' }).waitFor();
        assert.deepEqual(await app.calls('device.slots.pair'), [{ device_id: D, slot_index: 2 }]);
        // Linux has no Bluetooth settings page to open.
        assert.equal(await card.getByRole('button', { name: 'Open Bluetooth settings' }).count(), 0);
        await page.screenshot({ path: artifactPath(`ui-connections-pairing-open-${theme}.png`), fullPage: true });
        assert.deepEqual(await seriousViolations(page), []);

        await app.control('/slots/pairing/end', {
          device_id: D,
          slot_index: 2,
          end: 'bonded',
          host: { host_name: 'Writing desk', os_profile: 'macos', signal_dbm: -55, peer_addr: 'AC:DE:48:00:11:22' },
        });
        const details = content.getByTestId('slot-details');
        await details.getByText('Connected', { exact: true }).waitFor();
        await details.getByText('AC:DE:48:00:11:22').waitFor();
        await details.getByText('-55 dBm').waitFor();
        await slot(2).filter({ hasText: 'Writing desk' }).waitFor();
        assert.equal(await app.banner().count(), 0);
        await page.screenshot({ path: artifactPath(`ui-connections-details-${theme}.png`), fullPage: true });
        assert.deepEqual(await seriousViolations(page), []);
      } finally {
        await app.close();
      }
    });
  }

  test('Cancel shows the slot empty and its window’s end brings no banner; a window closing without a bond does', async () => {
    const app = await openConnections({ prepare: (control) => control('/slots/pairing-window', { ms: 1500 }) });
    try {
      const { content, slot } = app;
      await slot(1).click();
      const card = content.getByTestId('pairing-card');
      await card.getByRole('button', { name: 'Start guided pairing' }).click();
      await card.getByText('Pairing window open — waiting for your device…').waitFor();
      await card.getByRole('button', { name: 'Cancel' }).click();
      await slot(1).filter({ hasText: 'Pair →' }).waitFor();
      await card.getByRole('button', { name: 'Start guided pairing' }).waitFor();
      // The keyboard still pairs until its 1.5 s window ends; that end brings no banner.
      await content.locator('[data-testid="slot-1"][data-state="empty"]').waitFor({ timeout: 15_000 });
      assert.equal(await app.banner().count(), 0);
      await slot(1).filter({ hasText: 'Pair →' }).waitFor();

      await card.getByRole('button', { name: 'Start guided pairing' }).click();
      await card.getByText('Pairing window open — waiting for your device…').waitFor();
      await app.banner().filter({ hasText: CLOSED }).waitFor({ timeout: 10_000 });
      await slot(1).filter({ hasText: 'Pair →' }).waitFor();
      assert.equal((await app.calls('device.slots.pair')).length, 2);
      await content.getByRole('button', { name: 'Dismiss' }).click();
      assert.equal(await app.banner().count(), 0);
    } finally {
      await app.close();
    }
  });

  test('rename, profile, switch, forget a slot and forget the keyboard reach the stand-in; a refused unpair shows its error', async () => {
    const app = await openConnections({
      prepare: async (control) => {
        await control('/devices/update', { device_id: D, changes: { transports: [{ kind: 'usb' }, { kind: 'ble' }], ble_slot: 3 } });
        await control('/slots', { device_id: D, slot_index: 1, changes: { state: 'connected', host_name: 'Studio iPad', os_profile: 'ios', signal_dbm: -48, last_seen_ms: Date.now() } });
        await control('/slots', { device_id: D, slot_index: 3, changes: { state: 'connected', host_name: 'This laptop', os_profile: 'linux', last_seen_ms: Date.now() } });
      },
    });
    try {
      const { page, content, slot } = app;
      await slot(1).click();
      const details = content.getByTestId('slot-details');
      await details.getByRole('button', { name: 'Rename slot: Studio iPad' }).click();
      await details.getByRole('textbox', { name: 'Rename slot' }).fill('Drawing tablet');
      await details.getByRole('textbox', { name: 'Rename slot' }).press('Enter');
      await slot(1).filter({ hasText: 'Drawing tablet' }).waitFor();
      assert.deepEqual(await app.calls('device.slots.rename'), [{ device_id: D, slot_index: 1, host_name: 'Drawing tablet' }]);

      await details.getByRole('combobox', { name: 'OS Profile' }).click();
      await page.getByRole('option', { name: 'Android' }).click();
      await eventually(async () => (await app.calls('device.slots.setProfile')).length === 1, { what: 'the profile to be sent' });
      assert.deepEqual(await app.calls('device.slots.setProfile'), [{ device_id: D, slot_index: 1, os_profile: 'android' }]);

      const switchButton = details.getByRole('button', { name: 'Switch to this device' });
      assert.equal(await switchButton.getAttribute('title'), 'Make Tallowmere route typing to this connection now.');
      await switchButton.click();
      await slot(1).filter({ hasText: 'Active' }).waitFor();
      assert.equal(await switchButton.getAttribute('title'), 'This is already the active connection.');
      assert.equal(await switchButton.isDisabled(), true);
      assert.deepEqual(await app.calls('device.slots.activate'), [{ device_id: D, slot_index: 1 }]);

      // A refusal from the keyboard keeps the slot and says why.
      await app.control('/faults', { method: 'device.slots.unpair', error: { code: -32000, message: 'the keyboard is busy' }, times: 1 });
      await details.getByRole('button', { name: 'Forget this device' }).click();
      const confirm = page.getByRole('dialog', { name: 'Forget this device?' });
      await confirm.getByText('The bond is cleared and the slot becomes empty.', { exact: false }).waitFor();
      await confirm.getByRole('button', { name: 'Forget' }).click();
      await app.banner().filter({ hasText: 'Couldn’t forget the slot: the keyboard is busy' }).waitFor();
      await slot(1).filter({ hasText: 'Drawing tablet' }).waitFor();

      await details.getByRole('button', { name: 'Forget this device' }).click();
      await page.getByRole('dialog', { name: 'Forget this device?' }).getByRole('button', { name: 'Forget' }).click();
      await slot(1).filter({ hasText: 'Pair →' }).waitFor();
      assert.equal(await app.banner().count(), 0);
      assert.equal((await app.calls('device.slots.unpair')).length, 2);

      const forget = content.getByTestId('forget-keyboard');
      await forget.getByRole('button', { name: 'Forget…' }).click();
      await page.getByRole('dialog', { name: 'Forget this Tallowmere on this computer?' }).getByRole('button', { name: 'Forget' }).click();
      const step = content.getByTestId('os-bond-step');
      await step.getByText('One more step to fully forget it').waitFor();
      assert.equal(
        await step.locator('p').textContent(),
        'Removed this computer’s pairing from the keyboard. This computer still has a “Tallowmere” Bluetooth entry and will keep reconnecting. Remove it in Bluetooth settings to finish.',
      );
      assert.deepEqual(await app.calls('device.forget'), [{ device_id: D }]);
      await slot(3).filter({ hasText: 'Pair →' }).waitFor();
      await page.screenshot({ path: artifactPath('ui-connections-forget-step.png'), fullPage: true });
      await step.getByRole('button', { name: 'Done' }).click();
      await forget.waitFor();
    } finally {
      await app.close();
    }
  });

  test('a host name that looks like markup shows as text', async () => {
    const name = '<img src=x onerror=alert(1)>';
    const app = await openConnections({
      prepare: (control) => control('/slots', { device_id: D, slot_index: 2, changes: { state: 'connected', host_name: name, peer_addr: '<b>x</b>' } }),
    });
    try {
      const { content, slot } = app;
      await slot(2).filter({ hasText: name }).waitFor();
      await slot(2).click();
      await content.getByTestId('slot-details').getByText('<b>x</b>').waitFor();
      assert.equal(await content.locator('img').count(), 0);
      assert.deepEqual(app.dialogs, []);
    } finally {
      await app.close();
    }
  });

  test('without a device: the pairing prompt and no forget section', async () => {
    const app = await openConnections({ tallowmere: false });
    try {
      const { page, content } = app;
      const prompt = content.getByTestId('no-device-pair-prompt');
      await prompt.getByRole('heading', { name: 'Pair over Bluetooth' }).waitFor();
      await prompt.getByText('Select Tallowmere and click Connect.').waitFor();
      assert.equal(await content.getByTestId('forget-keyboard').count(), 0);
      assert.equal(await prompt.getByRole('button').count(), 0);
      await page.screenshot({ path: artifactPath('ui-connections-no-device.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
    } finally {
      await app.close();
    }
  });

  test('with a Windows web view the Bluetooth settings button opens ms-settings:bluetooth', async () => {
    const app = await openConnections({ tallowmere: false, userAgent: WINDOWS_UA });
    try {
      const { page, content } = app;
      const prompt = content.getByTestId('no-device-pair-prompt');
      await prompt.getByRole('button', { name: 'Open this computer’s Bluetooth settings' }).click();
      await eventually(async () => (await page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'ipc_open_settings_url'))).length === 1, { what: 'the settings call' });
      const calls = await page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'ipc_open_settings_url'));
      assert.deepEqual(calls, [{ command: 'ipc_open_settings_url', args: { url: 'ms-settings:bluetooth' } }]);
    } finally {
      await app.close();
    }
  });
});

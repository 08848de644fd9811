// The firmware pages in the built user interface against the service stand-in: the Tallowmere's
// firmware page through its checks and installs (motor image, failure, pre-flight turning bad,
// a second window, a restarted service, an unplugged keyboard), the firmware tab of a Nimbo and
// the SOFTWARE card of a Marrowin through an offline update. The stand-in plays every install
// step only when told, so the tests follow them event by event. Screenshots go to the artifacts.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { BACK_OFFICE_HOST, httpPlugin, startBackOfficeStandIn } from './lib/cloud.mjs';
import { eventually } from './lib/desktop.mjs';
import { installScriptedBridge, SERVICE_TOKEN, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

const T = 'tallowmere-sim-1';
const M = 'marrowin-sim-1';
const LOST = 'Connection to the update service was lost. The flash may still be running. Reconnect and re-check.';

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

const commands = { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux' };

async function openWindow(service, hash, http = null) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  await installScriptedBridge(page, { wsUrl: service.url, commands, relay: http?.relay, relayed: http?.relayed });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 20_000 });
  await page.evaluate((h) => {
    window.location.hash = h;
  }, hash);
  return {
    page,
    hostCalls: (command) => page.evaluate((c) => window.__hostCalls.filter((x) => x.command === c).map((x) => x.args), command),
    close: () => context.close(),
  };
}

/** A stand-in and one window on `hash`; `prepare` scripts the stand-in first; `http` plays the shell's HTTP plug-in. */
async function openApp({ args = [], device = true, hash = '#/firmware', prepare, http } = {}) {
  const service = await startServiceStandIn({ device, args });
  if (prepare) await prepare(service);
  const win = await openWindow(service, hash, http);
  return {
    ...win,
    service,
    advance: async (deviceId = T, times = 1) => {
      let last;
      for (let i = 0; i < times; i++) last = await service.control('POST', '/firmware/advance', { device_id: deviceId });
      return last;
    },
    async close() {
      await win.close();
      await service.close();
    },
  };
}

const release = (service, channel = 'release', version = '2.5.0') =>
  service.control('POST', '/firmware/release', {
    channel,
    release: { kind: 'release', latest_version: version, release_notes: 'Smoother drum homing and a faster Bluetooth reconnect.' },
  });

const main = (page) => page.getByRole('main');
const card = (page, label) => main(page).getByRole('region', { name: label, exact: true });
const bar = (page) => main(page).getByRole('progressbar', { name: 'Firmware install progress' });
const stages = (page) => main(page).locator('.qm-fw-stage-label').allTextContents();
const railStatus = (page) => page.getByRole('complementary', { name: 'Devices' }).locator('.qm-rail-card-status').first();

async function barReads(page, percent) {
  await page.waitForFunction(
    (p) => document.querySelector('[aria-label="Firmware install progress"]')?.getAttribute('aria-valuenow') === String(p),
    percent,
    { timeout: 10_000 },
  );
}

/**
 * Waits until the stand-in has answered the page's install asks that follow its device listing on
 * the current connection, one of them about `deviceId`: the page settles its in-flight set on them.
 */
async function installAsksAnswered(service, deviceId) {
  await eventually(
    async () => {
      const { calls } = await service.control('GET', '/calls');
      const listed = calls.findLastIndex((c) => c.event === 'call' && c.method === 'devices.list');
      const asks = calls.slice(listed + 1).filter((c) => c.event === 'call' && c.method === 'firmware.activeInstall');
      return listed >= 0 && asks.some((c) => c.params?.device_id === deviceId) && asks.every((c) => c.answered_ms !== null);
    },
    { what: `the install asks about ${deviceId} answered` },
  );
}

async function startInstall(page) {
  await card(page, 'UPDATE AVAILABLE').getByRole('button', { name: 'Install now' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  await page.getByRole('dialog', { name: 'Install Tallowmere firmware v2.5.0?' }).waitFor();
  await dialog.getByRole('button', { name: 'Install now' }).click();
  await card(page, 'UPDATE AVAILABLE').getByText('INSTALLING UPDATE').waitFor();
}

describe('Tallowmere firmware page', () => {
  test('no device: the NO DEVICE card, and no serious accessibility violations', async () => {
    // With the service up, a page of the Tallowmere gives way to the home page; it stays while the service is away.
    const app = await openApp({ device: false, hash: '#/home' });
    try {
      const { page, service } = app;
      await service.control('POST', '/exit', {});
      await page.getByText('Not connected to Corvane’s background service').waitFor({ timeout: 15_000 });
      await page.evaluate(() => {
        window.location.hash = '#/firmware';
      });
      await card(page, 'NO DEVICE').getByText('Connect your Tallowmere').waitFor();
      await card(page, 'NO DEVICE')
        .getByText('Plug Tallowmere in over USB or connect it over Bluetooth to see its firmware version and check for updates.')
        .waitFor();
      await main(page).getByText('Not connected', { exact: true }).waitFor();
      assert.equal(await main(page).getByRole('radio', { name: 'Release' }).isDisabled(), true);
      await page.screenshot({ path: artifactPath('ui-firmware-no-device.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
    } finally {
      await app.close();
    }
  });

  test('up to date on release, then nothing published on beta', async () => {
    const app = await openApp({ prepare: (s) => s.control('POST', '/firmware/release', { channel: 'beta', release: { kind: 'nothing_published' } }) });
    try {
      const { page } = app;
      await card(page, 'UP TO DATE').getByText('Tallowmere is on v2.4.1').waitFor();
      await card(page, 'UP TO DATE').getByText('This is the latest firmware for this channel. Corvane re-checks automatically.').waitFor();
      await main(page).getByText('primary v2.4.1').waitFor();
      await main(page).getByText('motor v1.3.0').waitFor();
      await card(page, 'Channel').getByText('Vetted, stable. The default for everyone.').waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-up-to-date.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
      await main(page).getByRole('radio', { name: 'Beta' }).click();
      await card(page, 'NOTHING PUBLISHED').getByText('No firmware has been published on the beta channel yet. Tallowmere keeps the firmware it has.').waitFor();
      await card(page, 'Channel').getByText('New features arrive first. Generally stable; may include defects.').waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-nothing-published.png'), fullPage: true });
    } finally {
      await app.close();
    }
  });

  test('release notes from the back office: the update’s notes, the version history and the full notes page', async () => {
    const backOffice = await startBackOfficeStandIn();
    const http = httpPlugin(backOffice, { host: BACK_OFFICE_HOST });
    await backOffice.control('POST', '/release-notes', {
      family: 'tallowmere',
      entries: [
        { version: '2.5.0', title: 'Drum homing', body_md: '- The drums home **twice** as fast.', date: 'May 2, 2026' },
        { version: '2.4.1', title: 'Quieter keys', body_md: '- Key clicks are softer.', date: 'April 1, 2026' },
      ],
    });
    const app = await openApp({ http, prepare: (s) => release(s) });
    try {
      const { page } = app;
      const update = card(page, 'UPDATE AVAILABLE');
      await update.getByText('Drum homing').waitFor({ timeout: 15_000 });
      assert.equal(await update.locator('.qm-fw-entry strong').innerText(), 'twice');
      assert.equal(await update.getByText('Smoother drum homing and a faster Bluetooth reconnect.').count(), 0);
      const history = card(page, 'Version history');
      const rows = history.locator('.qm-fw-version-row');
      assert.deepEqual(await history.locator('.qm-fw-version-title').allTextContents(), ['Drum homing', 'Quieter keys']);
      // The installed release starts open, tagged.
      assert.equal(await rows.nth(1).getAttribute('aria-expanded'), 'true');
      await rows.nth(1).getByText('Installed').waitFor();
      await history.getByText('Key clicks are softer.').waitFor();
      await rows.nth(0).click();
      await history.getByText('twice', { exact: true }).waitFor();
      await update.getByRole('link', { name: 'Full release notes for every version →' }).click();
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.command.startsWith('plugin:opener|')));
      assert.deepEqual(http.opened, ['https://support.quillmoor.com/release-notes/tallowmere?utm_source=quillmoor-corvane&utm_medium=app']);
      const { requests } = await backOffice.control('GET', '/state');
      assert.deepEqual(requests.map((r) => [r.path, r.status]), [['/api/public/release-notes/tallowmere?channel=release', 200]]);
      await page.screenshot({ path: artifactPath('ui-firmware-release-notes.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
    } finally {
      await app.close();
      await backOffice.close();
    }
  });

  test('a motor install followed to UPDATE COMPLETE: the motor stage appears, the bar rescales, the keyboard stays listed through its reboot', async () => {
    const app = await openApp({
      prepare: async (s) => {
        await release(s);
        await s.control('POST', '/firmware/scenario', { device_id: T, motor: true });
      },
    });
    try {
      const { page, advance } = app;
      await card(page, 'UPDATE AVAILABLE').getByText('Tallowmere firmware v2.5.0').waitFor();
      await card(page, 'UPDATE AVAILABLE').getByText('Released Available now · Release channel').waitFor();
      await card(page, 'UPDATE AVAILABLE').getByText('Smoother drum homing and a faster Bluetooth reconnect.').waitFor();
      assert.deepEqual(await main(page).locator('.qm-fw-check-label').allTextContents(), [
        'USB or Bluetooth connected',
        'Battery above 50%',
        'Exclusive device lock',
        'Free space for the bundle',
        'Settings compatible',
      ]);
      await page.screenshot({ path: artifactPath('ui-firmware-update-available.png'), fullPage: true });
      await startInstall(page);
      await main(page).getByTestId('firmware-footer').getByText('Keep Tallowmere connected and powered until the update finishes.').waitFor();
      await advance();
      await main(page).getByText('Verifying signed bundle…').waitFor();
      await barReads(page, 3);
      assert.deepEqual(await stages(page), ['Verify signed bundle', 'Keyboard firmware', 'Restart & verify']);
      await railStatus(page).getByText('Updating…').waitFor();
      await advance(T, 3);
      await main(page).getByText('Writing motor firmware…').waitFor();
      await barReads(page, 18);
      assert.deepEqual(await stages(page), ['Verify signed bundle', 'Motor firmware', 'Keyboard firmware', 'Restart & verify']);
      await main(page).getByText('Streaming the motor image (50%)').waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-installing-motor.png'), fullPage: true });
      await advance(T, 5);
      await main(page).getByText('Writing keyboard firmware…').waitFor();
      await barReads(page, 64);
      await advance(T, 2);
      await main(page).getByText('Restarting Tallowmere…').waitFor();
      // Rebooting: the service drops the keyboard, which stays listed while its install runs.
      const detached = await advance();
      assert.equal(detached.item, 'detached');
      await railStatus(page).getByText('Updating…').waitFor();
      await main(page).getByText('primary v2.4.1').waitFor();
      await advance();
      await main(page).getByText('primary v2.5.0').waitFor();
      await main(page).getByText('motor v1.4.0').waitFor();
      await advance();
      await card(page, 'UPDATE AVAILABLE').getByText('UPDATE COMPLETE').waitFor();
      await card(page, 'UPDATE AVAILABLE').getByText('Installed v2.5.0').first().waitFor();
      await barReads(page, 100);
      await main(page).getByTestId('firmware-footer').getByText('Installed. See details above.').waitFor();
      assert.equal(await card(page, 'UPDATE AVAILABLE').getByRole('button', { name: 'Installed' }).isDisabled(), true);
      await railStatus(page).getByText('Active on USB').waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-update-complete.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
    } finally {
      await app.close();
    }
  });

  test('a failure at writing stops the install with the service’s message', async () => {
    const app = await openApp({
      prepare: async (s) => {
        await release(s);
        await s.control('POST', '/firmware/scenario', { device_id: T, fail_at: { step: 'writing', message: 'Flash write failed at 0x4000' } });
      },
    });
    try {
      const { page, advance } = app;
      await startInstall(page);
      await advance(T, 3);
      await card(page, 'UPDATE AVAILABLE').getByText('UPDATE STOPPED').waitFor();
      await card(page, 'UPDATE AVAILABLE').getByText('Install failed').waitFor();
      await main(page).locator('.qm-fw-message[data-failed="true"]').getByText('Flash write failed at 0x4000').waitFor();
      await main(page).getByTestId('firmware-footer').getByText('The install stopped. See details above. Install again to retry.').waitFor();
      await barReads(page, 9);
      await railStatus(page).getByText('Active on USB').waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-failed.png'), fullPage: true });
    } finally {
      await app.close();
    }
  });

  test('a pre-flight check that fails after the page loaded blocks the install', async () => {
    const app = await openApp({ prepare: (s) => release(s) });
    try {
      const { page, service } = app;
      await card(page, 'UPDATE AVAILABLE').getByText('Corvane snapshots your settings, verifies the signed bundle, then flashes over USB or Bluetooth.').waitFor();
      await service.control('POST', '/firmware/preflight', {
        device_id: T,
        checks: [
          { name: 'usb_connected', status: { kind: 'ok' } },
          { name: 'battery_over_50', status: { kind: 'failed', reason: 'Battery at 31%' } },
        ],
      });
      await card(page, 'UPDATE AVAILABLE').getByRole('button', { name: 'Install now' }).click();
      await main(page).getByTestId('firmware-footer').getByText('Can’t install: battery above 50% no longer passes.').waitFor();
      await card(page, 'UPDATE AVAILABLE').getByText('Battery at 31%').waitFor();
      assert.equal(await page.getByRole('dialog').count(), 0);
      assert.equal(await card(page, 'UPDATE AVAILABLE').getByRole('button', { name: 'Install now' }).isDisabled(), true);
      await page.screenshot({ path: artifactPath('ui-firmware-preflight-blocked.png'), fullPage: true });
    } finally {
      await app.close();
    }
  });

  test('a second window opened mid-install follows it to its end', async () => {
    const app = await openApp({ prepare: (s) => release(s) });
    let second = null;
    try {
      const { page, advance, service } = app;
      await startInstall(page);
      await advance(T, 3);
      await main(page).getByText('Writing keyboard firmware…').waitFor();
      second = await openWindow(service, '#/firmware');
      await card(second.page, 'UPDATE AVAILABLE').getByText('INSTALLING UPDATE').waitFor();
      await main(second.page).getByText('Writing keyboard firmware…').waitFor();
      await railStatus(second.page).getByText('Updating…').waitFor();
      await advance(T, 6);
      await card(second.page, 'UPDATE AVAILABLE').getByText('UPDATE COMPLETE').waitFor({ timeout: 10_000 });
      await card(page, 'UPDATE AVAILABLE').getByText('UPDATE COMPLETE').waitFor();
      await railStatus(second.page).getByText('Active on USB').waitFor();
      await second.page.screenshot({ path: artifactPath('ui-firmware-second-window.png'), fullPage: true });
    } finally {
      await second?.close();
      await app.close();
    }
  });

  test('a service restarted mid-install ends the panel with the lost-connection text; restarts are told of the install until it ends', async () => {
    const app = await openApp({ prepare: (s) => release(s) });
    try {
      const { page, advance, service, hostCalls } = app;
      await startInstall(page);
      await advance(T, 3);
      await railStatus(page).getByText('Updating…').waitFor();
      // A service of another version makes the page restart it, telling the host of the install.
      await service.control('POST', '/handshake', { daemon_version: '1.0.0' });
      await service.control('POST', '/restart', { keep_port: true, token: SERVICE_TOKEN });
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'restart_daemon'), null, { timeout: 20_000 });
      assert.deepEqual((await hostCalls('restart_daemon'))[0], { firmwareUpdateInFlight: true });
      await service.control('POST', '/handshake', { daemon_version: '1.0.1' });
      await card(page, 'UPDATE AVAILABLE').getByText('UPDATE STOPPED').waitFor({ timeout: 20_000 });
      await main(page).getByText(LOST).waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-connection-lost.png'), fullPage: true });
      // The install went on in the service; when it ends the set empties.
      await railStatus(page).getByText('Updating…').waitFor();
      await advance(T, 6);
      await railStatus(page).getByText('Active on USB').waitFor();
      const before = (await hostCalls('restart_daemon')).length;
      await service.control('POST', '/handshake', { daemon_version: '1.0.0' });
      await service.control('POST', '/disconnect', {});
      await page.waitForFunction((n) => window.__hostCalls.filter((c) => c.command === 'restart_daemon').length > n, before, { timeout: 20_000 });
      assert.deepEqual((await hostCalls('restart_daemon'))[before], { firmwareUpdateInFlight: false });
    } finally {
      await app.close();
    }
  });

  for (const withFailed of [true, false]) {
    test(`the keyboard unplugged mid-write ${withFailed ? 'with' : 'without'} a failed event: the set is empty by the next connection`, async () => {
      const app = await openApp({
        prepare: async (s) => {
          await release(s);
          await s.control('POST', '/firmware/scenario', { device_id: T, unplug: { with_failed: withFailed } });
        },
      });
      try {
        const { page, advance, service } = app;
        await startInstall(page);
        await advance(T, 3);
        await main(page).getByText('Writing keyboard firmware…').waitFor();
        const unplugged = await advance();
        assert.equal(unplugged.item, withFailed ? 'event' : 'unplugged');
        const wentHome = () => page.waitForFunction(() => window.location.hash === '#/home', null, { timeout: 20_000 });
        if (withFailed) {
          // The failed event ends the install at once; the keyboard is gone from the list, and so is its page.
          await wentHome();
        } else {
          // Nothing said: the keyboard stays listed as updating until the next connection.
          await railStatus(page).getByText('Updating…').waitFor();
          await page.screenshot({ path: artifactPath('ui-firmware-unplugged-silent.png'), fullPage: true });
          assert.equal(await page.evaluate(() => window.location.hash), '#/firmware');
          await service.control('DELETE', '/calls');
          await service.control('POST', '/disconnect', {});
          await wentHome();
          // The keyboard left the list before the page heard whether its install still runs.
          await installAsksAnswered(service, T);
        }
        await service.control('POST', '/handshake', { daemon_version: '1.0.0' });
        await service.control('POST', '/disconnect', {});
        await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'restart_daemon'), null, { timeout: 20_000 });
        assert.deepEqual((await app.hostCalls('restart_daemon'))[0], { firmwareUpdateInFlight: false });
      } finally {
        await app.close();
      }
    });
  }
});

describe('firmware tab and offline updates', () => {
  test('a Nimbo with and without "dfu"', async () => {
    const app = await openApp({ args: ['--writing-device', 'nimbo'], hash: '#/device-live/nimbo-sim-1/firmware' });
    try {
      const { page, service } = app;
      await main(page).getByText('What Nimbo is running, and how it updates.').waitFor();
      await main(page).getByRole('region', { name: 'INSTALLED' }).getByText('v1.8.2').waitFor();
      await main(page).getByText('NB24110042').waitFor();
      await main(page).getByText('This Nimbo downloads and installs firmware over Wi-Fi. Corvane can’t install firmware over USB. Check for updates on the device.').waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-tab-nimbo.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
      await service.control('POST', '/devices/attach', {
        profile: 'nimbo',
        device: { device_id: 'nimbo-dfu', firmware_version: null, capability_names: ['device-state', 'dfu'] },
      });
      await page.evaluate(() => {
        window.location.hash = '#/device-live/nimbo-dfu/firmware';
      });
      await main(page).getByText('Corvane can install firmware on this Nimbo over the wire.').waitFor();
      await main(page).getByText('Update checks for this device aren’t available in Corvane yet.').waitFor();
      await main(page).getByRole('region', { name: 'INSTALLED' }).getByText('Unknown').waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-tab-nimbo-dfu.png'), fullPage: true });
    } finally {
      await app.close();
    }
  });

  test('a Marrowin’s SOFTWARE card through a download, an unplug and resume, a cancel refused as busy, and one stopped on this computer', async () => {
    const app = await openApp({
      args: ['--writing-device', 'marrowin'],
      hash: `#/device-live/${M}/firmware`,
      prepare: async (s) => {
        await s.control('POST', '/offline-update/check', { device_id: M, answer: { upgrade_available: true, to_version: '3.2.0', from_version: '3.1.0', reason: null } });
        await s.control('POST', '/offline-update/scenario', { device_id: M, unplug_mid_send: true });
      },
    });
    const offline = (times = 1) => (async () => {
      for (let i = 0; i < times; i++) await app.service.control('POST', '/offline-update/advance', { device_id: M });
    })();
    try {
      const { page, service } = app;
      const software = main(page).getByRole('region', { name: 'SOFTWARE' });
      await software.getByText('Update available: 3.2.0. Install it from this computer — your Marrowin doesn’t need Wi-Fi.').waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-software-available.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
      await software.getByRole('button', { name: 'Update from this computer' }).click();
      await software.getByText('Checking what your Marrowin needs…').waitFor();
      await offline(3);
      await software.getByText('Downloading the update (26 MB)…').waitFor();
      await software.getByRole('progressbar', { name: 'Update progress' }).waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-software-downloading.png'), fullPage: true });
      await offline(3);
      await software.getByText('Sending to your Marrowin… 50% — keep it plugged in.').waitFor();
      await offline();
      await software.getByText('Plug your Marrowin back in — the update picks up where it left off.').waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-software-unplugged.png'), fullPage: true });
      await offline();
      // Plugged back in: the next status read offers to resume.
      await software.getByText('An update to your Marrowin stopped partway. Resume picks it up where it left off.').waitFor({ timeout: 15_000 });
      await page.screenshot({ path: artifactPath('ui-firmware-software-resumable.png'), fullPage: true });
      await software.getByRole('button', { name: 'Resume' }).click();
      await offline(2);
      await software.getByText('Sending to your Marrowin… 100% — keep it plugged in.').waitFor();
      await service.control('POST', '/offline-update/scenario', { device_id: M, cancel: { cancelled: false, reason: 'busy' } });
      await software.getByRole('button', { name: 'Cancel' }).click();
      await page.getByText('Your Marrowin is already getting the update ready, so it can’t be cancelled now.').first().waitFor();
      await offline(4);
      await software.getByText('Updated to 3.2.0.').waitFor();
      await main(page).getByRole('region', { name: 'INSTALLED' }).getByText('v3.2.0').waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-software-updated.png'), fullPage: true });

      // On the family page, a second update unplugged and cancelled from here.
      await service.control('POST', '/offline-update/check', { device_id: M, answer: { upgrade_available: true, to_version: '3.3.0', from_version: '3.2.0', reason: null } });
      await service.control('POST', '/offline-update/scenario', { device_id: M, unplug_mid_send: true });
      await page.evaluate(() => {
        window.location.hash = '#/device/marrowin';
      });
      const familyCard = main(page).getByRole('region', { name: 'SOFTWARE' });
      await familyCard.getByText('Update available: 3.3.0. Install it from this computer — your Marrowin doesn’t need Wi-Fi.').waitFor();
      await familyCard.getByRole('button', { name: 'Update from this computer' }).click();
      await offline(7);
      await familyCard.getByText('Plug your Marrowin back in — the update picks up where it left off.').waitFor();
      await familyCard.getByRole('button', { name: 'Cancel' }).click();
      await page.getByText('Stopped on this computer. Plug your Marrowin back in to cancel what it already received.').first().waitFor();
      await page.screenshot({ path: artifactPath('ui-firmware-family-stopped.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
    } finally {
      await app.close();
    }
  });
});

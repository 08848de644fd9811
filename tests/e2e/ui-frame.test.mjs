// The frame of the main window in the built user interface against the service stand-in: the
// service banner as the service goes and comes back, start-up failure, version and build
// mismatches, USB access with its copy toast, the accessibility banner, a relayed toast, and the
// rail with its cards. Screenshots of the frame and of each banner go to the artifacts folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { artifactPath, launchBrowser } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const T = 'tallowmere-sim-1';
const NOT_CONNECTED = 'Not connected to Corvane’s background service';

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

const baseCommands = { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux' };

/** The app on `hash` beside a stand-in started with `args` (none: no service at all). */
async function openFrame({ args = [], device = true, hash = '#/overview', colorScheme = 'light', commands = {}, prepare, service: given } = {}) {
  const service = given === null ? null : (given ?? (await startServiceStandIn({ device, args })));
  if (prepare) await prepare(service);
  const context = await browser.newContext({ colorScheme, viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await installScriptedBridge(page, { wsUrl: service?.url ?? 'ws://127.0.0.1:9/', commands: { ...baseCommands, ...commands } });
  await page.goto(`${site.origin}/`);
  if (service) {
    await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 20_000 });
    await page.evaluate((h) => {
      window.location.hash = h;
    }, hash);
  }
  return {
    page,
    service,
    hostCalls: (command) => page.evaluate((c) => window.__hostCalls.filter((x) => x.command === c).map((x) => x.args), command),
    async close() {
      await context.close();
      await service?.close();
    },
  };
}

/** Serious violations of the whole page, or of the frame alone (`frameOnly`: the page content left out). */
async function seriousViolations(page, { frameOnly = false } = {}) {
  await page.evaluate(axeSource);
  return page.evaluate(async (frameOnly) => {
    const context = frameOnly ? { exclude: [['main']] } : document;
    const result = await window.axe.run(context, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }, frameOnly);
}

const banner = (page) => page.locator('.qm-status-banner');
const bannerTitle = (page) => page.locator('.qm-status-banner-title');
const rail = (page) => page.getByRole('complementary', { name: 'Devices' });
const cardNames = (page) => rail(page).locator('.qm-rail-card-name').allTextContents();
const cardStatus = (page, name) =>
  rail(page).locator('.qm-rail-card').filter({ has: page.locator('.qm-rail-card-name', { hasText: new RegExp(`^${name}$`) }) }).locator('.qm-rail-card-status');

describe('frame', () => {
  for (const theme of ['light', 'dark']) {
    test(`the frame with a Tallowmere in the ${theme} theme: screenshot and no serious accessibility violations`, async () => {
      const app = await openFrame({ colorScheme: theme });
      try {
        const { page } = app;
        await page.getByRole('main').getByRole('heading', { level: 1, name: 'Tallowmere' }).waitFor();
        await cardStatus(page, 'Tallowmere').getByText('Active on USB').waitFor();
        await page.getByRole('button', { name: 'Go to device overview' }).waitFor();
        assert.equal(await page.getByRole('navigation', { name: 'Tallowmere' }).getByRole('button', { name: 'Overview' }).getAttribute('aria-current'), 'page');
        await page.getByRole('button', { name: 'Open menu' }).click();
        const menu = page.getByRole('menu');
        assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), ['Devices', 'Typing test', 'Preferences', 'Diagnostics', 'About Corvane', 'Store']);
        await page.screenshot({ path: artifactPath(`ui-frame-menu-${theme}.png`) });
        await page.keyboard.press('Escape');
        await page.screenshot({ path: artifactPath(`ui-frame-${theme}.png`), fullPage: true });
        assert.deepEqual(await seriousViolations(page), []);
      } finally {
        await app.close();
      }
    });
  }

  test('a menu page has no rail and a back link that goes back', async () => {
    const app = await openFrame();
    try {
      const { page } = app;
      await page.getByRole('main').getByRole('heading', { level: 1, name: 'Tallowmere' }).waitFor();
      await page.getByRole('button', { name: 'Open menu' }).click();
      await page.getByRole('menuitem', { name: 'Preferences' }).click();
      await page.waitForFunction(() => window.location.hash === '#/preferences');
      assert.equal(await rail(page).count(), 0);
      await page.getByRole('button', { name: 'Back' }).click();
      await page.waitForFunction(() => window.location.hash === '#/overview');
    } finally {
      await app.close();
    }
  });
});

describe('service banner', () => {
  test('stopping the service shows the not-connected banner; it clears when the service is back', async () => {
    const first = await startServiceStandIn({ args: ['--ws-port', '0'] });
    const port = new URL(first.url).port;
    let second = null;
    const app = await openFrame({ service: first });
    try {
      const { page } = app;
      await cardStatus(page, 'Tallowmere').getByText('Active on USB').waitFor();
      assert.equal(await banner(page).count(), 0);
      await first.close();
      await bannerTitle(page).getByText(NOT_CONNECTED).waitFor({ timeout: 15_000 });
      await page.getByText('The service may still be starting. Device data is unavailable until it connects.').waitFor();
      await cardStatus(page, 'Tallowmere').getByText('Data unavailable').waitFor();
      await page.screenshot({ path: artifactPath('ui-frame-banner-not-connected.png') });
      // The main window asked the host to repair the service on its own.
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'repair_daemon'), null, { timeout: 15_000 });
      second = await startServiceStandIn({ args: ['--ws-port', port] });
      await banner(page).waitFor({ state: 'detached', timeout: 30_000 });
      await cardStatus(page, 'Tallowmere').getByText('Active on USB').waitFor();
    } finally {
      await app.close();
      await second?.close();
    }
  });

  test('a start-up failure record names its reason, and the start button asks the host', async () => {
    const failure = { reason: 'Port 4100 is taken by another program', at: '2026-12-19T07:00:00Z', daemon_version: '1.0.1' };
    const app = await openFrame({
      commands: { daemon_startup_failure: failure, repair_daemon: { ok: false, message: 'The service could not be started: port in use.', action: null } },
    });
    try {
      const { page, service } = app;
      await cardStatus(page, 'Tallowmere').getByText('Active on USB').waitFor();
      await service.control('POST', '/exit', {});
      await bannerTitle(page).getByText('Corvane’s background service couldn’t start').waitFor({ timeout: 15_000 });
      await page.getByText('Port 4100 is taken by another program. Fix this, then start the service again.').waitFor();
      await page.screenshot({ path: artifactPath('ui-frame-banner-start-failure.png') });
      await page.getByRole('button', { name: 'Start background service' }).click();
      await page.getByText('The service could not be started: port in use.').waitFor();
      await page.getByRole('button', { name: 'Try again' }).waitFor();
      assert.ok((await app.hostCalls('repair_daemon')).length >= 1);
    } finally {
      await app.close();
    }
  });

  test('a service of another version shows the mismatch and offers the restart', async () => {
    const app = await openFrame();
    try {
      const { page, service } = app;
      await cardStatus(page, 'Tallowmere').getByText('Active on USB').waitFor();
      // The client judges the range itself, after its own restarts did not help.
      await service.control('POST', '/handshake', { daemon_version: '2.0.0', supported_min: '2.0.0', supported_max: '2.0.0', enforce_range: false });
      await service.control('POST', '/disconnect', {});
      // The client's own three restarts come first; the automatic repair stays out of their way.
      await bannerTitle(page).getByText('Version mismatch: app v1.0.1, background service v2.0.0').waitFor({ timeout: 90_000 });
      await page.getByRole('button', { name: 'Restart background service' }).click();
      await page.waitForFunction(() => window.__hostCalls.filter((c) => c.command === 'restart_daemon').length >= 1);
      await page.screenshot({ path: artifactPath('ui-frame-banner-version.png') });
    } finally {
      await app.close();
    }
  });

  test('a service of another build is named in a warning', async () => {
    const app = await openFrame({ args: ['--build-id', 'feed123'] });
    try {
      const { page } = app;
      await bannerTitle(page).getByText('Corvane is talking to a background service from a different build').waitFor();
      await page.getByText('Service build feed123, app build 1b5c7ab. Restart Corvane, or stop the other service.').waitFor();
      await page.screenshot({ path: artifactPath('ui-frame-banner-build.png') });
    } finally {
      await app.close();
    }
  });

  test('refused USB access offers the setup command, copied through the shell with a toast', async () => {
    const app = await openFrame();
    try {
      const { page, service } = app;
      await cardStatus(page, 'Tallowmere').getByText('Active on USB').waitFor();
      const { document } = await service.control('POST', '/documents/usb-access', { value: { refused: [{ path: '/dev/bus/usb/001/004' }] } });
      await bannerTitle(page).getByText('Linux won’t let Corvane open your Quillmoor').waitFor();
      await page.getByRole('button', { name: 'Copy setup command' }).click();
      await page.getByTestId('toast').getByText('Setup command copied').waitFor();
      assert.deepEqual(await app.hostCalls('plugin:clipboard-manager|write_text'), [{ text: document.value.setup_command }]);
      await page.screenshot({ path: artifactPath('ui-frame-banner-usb.png') });
    } finally {
      await app.close();
    }
  });

  test('a denied accessibility permission shows its banner; a relayed toast reads as one sentence', async () => {
    const app = await openFrame({
      prepare: (service) => service.control('POST', '/accessibility', { status: 'denied', needed: true, repair_url: 'x-settings:accessibility' }),
    });
    try {
      const { page, service } = app;
      await page.getByText('Accessibility permission is off').waitFor();
      await page.getByRole('button', { name: 'Open System Settings' }).click();
      assert.deepEqual(await app.hostCalls('ipc_open_settings_url'), [{ url: 'x-settings:accessibility' }]);
      await page.screenshot({ path: artifactPath('ui-frame-banner-accessibility.png') });
      const sent = () => service.control('POST', '/notify', { topic: 'system.toast.event', params: { title: 'Firmware ready!', body: 'Restart the keyboard to finish.', severity: 'success' } });
      for (let i = 0; i < 100 && (await sent()).delivered === 0; i++) await new Promise((r) => setTimeout(r, 100));
      await page.getByTestId('toast').getByText('Firmware ready. Restart the keyboard to finish.').first().waitFor();
      await service.control('POST', '/accessibility', { status: 'granted' });
      await page.getByText('Accessibility permission is off').waitFor({ state: 'detached' });
    } finally {
      await app.close();
    }
  });
});

describe('rail', () => {
  test('none: only the section and "Add a device"', async () => {
    const app = await openFrame({ device: false, hash: '#/home' });
    try {
      const { page } = app;
      await rail(page).getByRole('button', { name: 'Add a device' }).waitFor();
      assert.deepEqual(await cardNames(page), []);
    } finally {
      await app.close();
    }
  });

  test('a known Tallowmere that is away: "Searching…" while the service is up, "Offline"-looking data when it is gone', async () => {
    const app = await openFrame({
      device: false,
      hash: '#/connections',
      prepare: (service) => service.control('POST', '/documents/known-devices', { value: { tallowmere: true } }),
    });
    try {
      const { page, service } = app;
      await cardStatus(page, 'Tallowmere').getByText('Searching…').waitFor();
      await page.screenshot({ path: artifactPath('ui-frame-rail-searching.png') });
      await service.control('POST', '/exit', {});
      await cardStatus(page, 'Tallowmere').getByText('Data unavailable').waitFor({ timeout: 15_000 });
    } finally {
      await app.close();
    }
  });

  test('a Tallowmere and a Nimbo, outdated units, and the Firmware badge of the active device', async () => {
    const app = await openFrame({
      args: ['--writing-device', 'nimbo'],
      hash: '#/firmware',
      prepare: async (service) => {
        await service.control('POST', '/firmware/update-available', { device_id: T, update_available: true });
        await service.control('POST', '/documents/outdated', { value: { units: [{ kind: 'hearthdeck' }] } });
      },
    });
    try {
      const { page } = app;
      await rail(page).getByText('Update available').waitFor();
      assert.deepEqual(await cardNames(page), ['Tallowmere', 'Nimbo', 'Smart Hearthdeck or Marrowin']);
      await cardStatus(page, 'Nimbo').getByText('Connected · USB').waitFor();
      await cardStatus(page, 'Smart Hearthdeck or Marrowin').getByText('Older firmware').waitFor();
      await page.screenshot({ path: artifactPath('ui-frame-rail-devices.png'), fullPage: true });
      await rail(page).getByRole('button', { name: /^Nimbo/ }).click();
      await page.waitForFunction(() => window.location.hash === '#/device-live/nimbo-sim-1');
      const nimboNav = page.getByRole('navigation', { name: 'Nimbo' });
      assert.deepEqual(await nimboNav.getByRole('button').allTextContents(), ['Overview', 'Drafts', 'Firmware']);
      assert.equal(await nimboNav.getByRole('button', { name: 'Overview' }).getAttribute('aria-current'), 'page');
      assert.deepEqual(await seriousViolations(page, { frameOnly: true }), []);
    } finally {
      await app.close();
    }
  });
});

// The built user interface's "My account" page, the add-device page and the family pages against
// the cloud stand-in through the service stand-in: what the form sends, the email change, the
// deletion and reactivation, adding families, each family-page state, ordered setting writes and
// the registered devices, with the password gap (a refusal the cookie session cannot serve either
// comes twice). Screenshots and an accessibility check of each page.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { artifactPath, launchBrowser } from './lib/browser.mjs';
import { DEMO, httpPlugin, startCloudStandIn } from './lib/cloud.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const SETTINGS = '/api/v2/users/me/device-families/nimbo/settings';

let browser;
let site;
let cloud;
let current = null;

before(async () => {
  site = await startStaticServer();
  browser = await launchBrowser();
  cloud = await startCloudStandIn();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await cloud?.close();
});

afterEach(async () => {
  await current?.close();
  current = null;
  await cloud.control('POST', '/reset');
});

const waitForHash = (page, hash) => page.waitForFunction((h) => window.location.hash === h, hash, { timeout: 15_000 });

async function openApp({ signIn = true, commands = {} } = {}) {
  const service = await startServiceStandIn({ device: false, args: cloud.serviceArgs() });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const http = httpPlugin(cloud);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', 'plugin:deep-link|get_current': null, ...commands },
    relay: http.relay,
    relayed: http.relayed,
  });
  await page.goto(`${site.origin}/`);
  await waitForHash(page, '#/home');
  current = {
    page,
    service,
    async close() {
      await context.close();
      await service.close();
    },
  };
  if (signIn) {
    await go(page, '#/signin');
    const form = page.getByTestId('signin-page');
    await form.getByLabel('Email').fill(DEMO.email);
    await form.getByLabel('Password').fill(DEMO.password);
    await form.getByRole('button', { name: 'Sign in', exact: true }).click();
    await waitForHash(page, '#/account');
  }
  return current;
}

async function go(page, hash) {
  await page.evaluate((h) => (window.location.hash = h), hash);
  await waitForHash(page, hash);
}

async function seriousViolations(page, selector) {
  await page.evaluate(axeSource);
  return page.evaluate(async (s) => {
    const r = await window.axe.run(document.querySelector(s), { resultTypes: ['violations'] });
    return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }, selector);
}

const seen = async () => (await cloud.control('GET', '/state')).seen;

async function waitUntil(check, what) {
  const deadline = Date.now() + 15_000;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe('my account', () => {
  test('a time-zone-only change sends only the time zone; the page and its check', async () => {
    const { page } = await openApp();
    const main = page.locator('.sendrel-settings-shell__main');
    await main.getByRole('heading', { name: 'My Account' }).waitFor();
    await main.getByText(DEMO.email, { exact: true }).waitFor();
    await main.getByRole('button', { name: /Timezone/ }).click();
    await page.getByRole('combobox', { name: 'Search timezones' }).fill('kolk');
    await page.getByRole('option', { name: 'Asia/Kolkata (GMT+05:30)' }).click();
    await main.getByLabel('Password', { exact: true }).fill('typed but not needed');
    await main.getByRole('button', { name: 'Done' }).click();
    await main.getByText('Account updated.').waitFor();
    const writes = await seen();
    assert.deepEqual(writes.at(-1), { method: 'PATCH', path: '/api/v2/account/profile', body: { timezone: 'Asia/Kolkata' } });
    assert.equal(await main.getByLabel('Password', { exact: true }).inputValue(), '');
    await page.screenshot({ path: artifactPath('account-my-account.png'), fullPage: true });
    assert.deepEqual(await seriousViolations(page, '.sendrel-settings-shell__main'), []);
    // The header while signed in: its menu button shows the pen name.
    await page.locator('.qm-header').getByText(DEMO.penName, { exact: true }).waitFor();
    assert.deepEqual(await seriousViolations(page, '.qm-header'), []);
  });

  test('an email change shows its notice until "Keep current email"; a wrong password is refused', async () => {
    const { page } = await openApp();
    const main = page.locator('.sendrel-settings-shell__main');
    await main.getByRole('heading', { name: 'My Account' }).waitFor();
    await main.getByLabel('Email', { exact: true }).fill('ada.new@sendrel.test');
    await main.getByRole('button', { name: 'Done' }).click();
    await main.getByText('Enter your current password to confirm email or password changes.').waitFor();
    await main.getByLabel('Password', { exact: true }).fill('not-the-password');
    await main.getByRole('button', { name: 'Done' }).click();
    await main.getByText('Your current password is incorrect.').waitFor();
    await main.getByLabel('Password', { exact: true }).fill(DEMO.password);
    await main.getByRole('button', { name: 'Done' }).click();
    await main.getByText(/^To finish changing your email to ada\.new@sendrel\.test, first confirm the change/).waitFor();
    assert.equal(await main.getByLabel('Email', { exact: true }).inputValue(), DEMO.email);
    await main.getByRole('button', { name: 'Keep current email' }).click();
    await main.getByText(`Email change cancelled. Your account keeps ${DEMO.email}.`).waitFor();
    assert.deepEqual((await seen()).at(-1), { method: 'DELETE', path: '/api/v2/account/profile/pending-email', body: null });
  });

  test('deletion: "delete" keeps the button disabled, "DELETE" schedules it; then reactivation', async () => {
    const { page } = await openApp();
    const main = page.locator('.sendrel-settings-shell__main');
    await main.getByRole('button', { name: 'Delete My Account' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('heading', { name: 'Schedule Delete Account' }).waitFor();
    await dialog.getByRole('button', { name: 'Delete My Account' }).click();
    await dialog.getByRole('heading', { name: 'Confirm Deletion of Account' }).waitFor();
    await dialog.getByLabel('Type DELETE to confirm').fill('delete');
    await dialog.getByLabel('Current password').fill(DEMO.password);
    assert.equal(await dialog.getByRole('button', { name: 'Delete My Account' }).isDisabled(), true);
    await dialog.getByLabel('Type DELETE to confirm').fill('DELETE');
    await page.screenshot({ path: artifactPath('account-deletion-dialog.png') });
    assert.deepEqual(await seriousViolations(page, '[role="dialog"]'), []);
    await dialog.getByRole('button', { name: 'Delete My Account' }).click();
    await dialog.getByText(/You have scheduled your account deletion date\. You can reactivate your account within 7 days\./).waitFor();
    await dialog.getByRole('button', { name: 'OK' }).click();
    await main.getByRole('button', { name: 'Reactivate My Account' }).click();
    await page.getByRole('dialog').getByText(/scheduled to be deleted in 7 days\./).waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Reactivate' }).click();
    await page.getByRole('dialog').getByText('Your Sendrel account has been reactivated.').waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Confirm' }).click();
    await main.getByRole('button', { name: 'Delete My Account' }).waitFor();
    const writes = (await seen()).map((w) => `${w.method} ${w.path}`);
    assert.deepEqual(writes.slice(-2), ['POST /api/v2/account/deletion', 'DELETE /api/v2/account/deletion']);
  });

  test('the CLOUD SYNC box follows the service stand-in’s replica status', async () => {
    const { page, service } = await openApp();
    const main = page.locator('.sendrel-settings-shell__main');
    await main.getByRole('heading', { name: 'My Account' }).waitFor();
    assert.equal(await main.getByTestId('cloud-sync').count(), 0);
    await service.control('POST', '/sendrel/replica', {
      enabled: true,
      signed_in: true,
      availability: 'active',
      state: 'pending',
      label: 'Syncing settings',
      detail: 'Two changes are on their way.',
      transport: 'websocket',
      head_age_ms: 12_000,
      pending_count: 2,
      devices: [{ udid: 'NB-1', name: 'Desk Nimbo', label: 'Nimbo', applied: true, presence: 'live', last_connected_ago: '' }],
      never_connected: [{ udid: 'MW-1', name: 'Travel Marrowin' }],
      jobs: [{ udid: 'NB-1', key: 'font_size', status: 'failed', job_type: 'settings', device_name: 'Desk Nimbo', error: 'device busy', updated_at: 0 }],
    });
    const box = main.getByTestId('cloud-sync');
    await box.getByRole('heading', { name: 'CLOUD SYNC', exact: true }).waitFor();
    await box.getByText('live socket · server heartbeat 12s ago · 2 queued', { exact: true }).waitFor();
    await box.getByText('connected', { exact: true }).waitFor();
    await box.getByText('never connected', { exact: true }).waitFor();
    await box.getByText('FAILED', { exact: true }).waitFor();
    await box.getByText('Desk Nimbo — device busy', { exact: true }).waitFor();
    await service.control('POST', '/sendrel/replica', { availability: 'disabled' });
    await box.waitFor({ state: 'detached' });
  });
});

describe('adding a device', () => {
  test('signed out: every family card waits for a sign-in; the family page shows dimmed defaults', async () => {
    const { page } = await openApp({ signIn: false });
    await go(page, '#/device/add');
    const content = page.getByTestId('add-device-page');
    for (const code of ['nimbo', 'quillmoor', 'marrowin']) {
      const card = content.getByTestId(`add-device-${code}`);
      assert.equal(await card.getByRole('button', { name: 'Add →' }).isDisabled(), true);
      await card.getByText('Sign in to add').waitFor();
    }
    await go(page, '#/device/nimbo');
    const family = page.getByTestId('family-page');
    await family.getByText('Sign in to see your settings').waitFor();
    await family.getByRole('button', { name: 'Sign in' }).waitFor();
    assert.equal(await family.getByTestId('family-settings').getAttribute('aria-disabled'), 'true');
    await family.getByText('Sign in to your Sendrel account to see which Nimbos these settings will reach.').waitFor();
  });

  test('a refused add restores "Add →"; an accepted one opens the settings', async () => {
    const { page } = await openApp();
    await go(page, '#/device/add');
    const content = page.getByTestId('add-device-page');
    const marrowin = content.getByTestId('add-device-marrowin');
    await cloud.control('POST', '/faults', { path: '/api/v2/users/me/owned-device-model-families', method: 'PATCH', times: 1, status: 500, body: {}, delay_ms: 300 });
    await marrowin.getByRole('button', { name: 'Add →' }).click();
    await marrowin.getByText('On your account').waitFor();
    // The refusal's own text: an answer without a code or message reads as the client's error.
    await page.getByText('API error 500').first().waitFor();
    await marrowin.getByRole('button', { name: 'Add →' }).waitFor();
    await marrowin.getByRole('button', { name: 'Add →' }).click();
    await marrowin.getByRole('button', { name: 'Open settings →' }).waitFor();
    assert.deepEqual((await seen()).at(-1).body, { families: ['marrowin'] });
    await page.screenshot({ path: artifactPath('add-device.png'), fullPage: true });
    assert.deepEqual(await seriousViolations(page, '[data-testid="add-device-page"]'), []);
  });

  test('"I have a Tallowmere →" declares it and opens the connections; a refused declaration stays with its toast', async () => {
    const { page, service } = await openApp({ signIn: false });
    await go(page, '#/device/add');
    const card = page.getByTestId('add-device-tallowmere');
    await service.control('POST', '/faults', { method: 'devices.known.declare', times: 1, error: { code: -32000, message: 'the known-devices file is not writable' } });
    await card.getByRole('button', { name: 'I have a Tallowmere →' }).click();
    await page.getByTestId('toast').filter({ hasText: 'Couldn’t add the Tallowmere' }).waitFor();
    assert.equal(await page.evaluate(() => window.location.hash), '#/device/add');
    assert.notEqual((await service.control('GET', '/state')).known_devices.value.tallowmere, true);

    await card.getByRole('button', { name: 'I have a Tallowmere →' }).click();
    await waitForHash(page, '#/connections');
    assert.equal((await service.control('GET', '/state')).known_devices.value.tallowmere, true);
    await go(page, '#/device/add');
    await card.getByRole('button', { name: 'Pair via Bluetooth →' }).waitFor();
    assert.equal(await card.getByRole('button', { name: 'I have a Tallowmere →' }).count(), 0);
  });
});

describe('family pages', () => {
  test('while the saved settings load, only the loading note shows', async () => {
    const { page } = await openApp();
    await cloud.control('POST', '/faults', { path: SETTINGS, method: 'GET', times: 1, delay_ms: 1500 });
    await go(page, '#/device/nimbo');
    const family = page.getByTestId('family-page');
    await family.getByRole('status', { name: 'Loading your settings' }).waitFor();
    assert.equal(await family.getAttribute('data-note'), 'loading');
    assert.equal(await family.getByTestId('family-settings').count(), 0);
    await family.getByText('Read-only until a device is registered').waitFor();
    assert.equal(await family.getByRole('status', { name: 'Loading your settings' }).count(), 0);
    await family.getByTestId('family-settings').waitFor();
  });

  test('not set up, load error, the password gap, then synced with the registered devices', async () => {
    const { page } = await openApp();
    await go(page, '#/device/nimbo');
    const family = page.getByTestId('family-page');
    await family.getByText('Read-only until a device is registered').waitFor();
    await family.getByText('No Nimbo is registered to your account yet. Devices appear here after they first sync with Sendrel.').waitFor();

    // Faults stay until the page has shown them: a reload the page starts by itself (a late sign-in
    // status, for one) must not use up a one-time fault before the visit that is meant to meet it.
    await cloud.control('POST', '/faults', { path: SETTINGS, method: 'GET', status: 500, body: {} });
    await go(page, '#/device/add');
    await go(page, '#/device/nimbo');
    await family.getByText('Saved settings unavailable').waitFor();
    await cloud.control('DELETE', '/faults');

    await cloud.control('POST', '/faults', { path: SETTINGS, method: 'GET', status: 403, body: { error: 'password_signin_required' } });
    await family.getByRole('button', { name: 'Retry' }).click();
    await family.getByText(/^Your Nimbo settings are stored on your Quillmoor account, and reading them needs a sign-in/).waitFor();
    await family.getByRole('button', { name: 'Sign in with email and password' }).waitFor();
    await cloud.control('DELETE', '/faults');

    await cloud.control('POST', '/devices', {
      devices: [
        { udid: 'NB-0001', family: 'nimbo', nickname: 'Desk Nimbo', last_seen_ago_s: 10, firmware_version: '1.2.3' },
        { udid: 'NB-0002', family: 'nimbo', last_seen_ago_s: 200 },
        { udid: 'MW-0001', family: 'marrowin', last_seen_ago_s: 5 },
      ],
    });
    await go(page, '#/device/add');
    await go(page, '#/device/nimbo');
    await family.getByText('Applies to all your Nimbos').waitFor();
    const devices = page.getByRole('region', { name: 'Your registered Nimbo devices' });
    await devices.getByText('Desk Nimbo').waitFor();
    await devices.getByText('Online now').waitFor();
    await devices.getByText('Firmware 1.2.3').waitFor();
    await devices.getByText('Last synced 3 minutes ago').waitFor();
    await devices.getByText('Firmware unknown').waitFor();
    assert.equal(await devices.getByText('MW-0001').count(), 0);
    assert.equal(await family.getByTestId('family-settings').getAttribute('aria-disabled'), null);
    await page.screenshot({ path: artifactPath('device-family-page.png'), fullPage: true });
    assert.deepEqual(await seriousViolations(page, '[data-testid="family-page"]'), []);
  });

  test('two quick setting changes arrive in order though the first fails', async () => {
    const { page } = await openApp();
    await cloud.control('POST', '/devices', { devices: [{ udid: 'NB-1', family: 'nimbo', last_seen_ago_s: 10 }] });
    await cloud.control('POST', '/settings/gate', { keys: ['font_size'] });
    await cloud.control('POST', '/faults', { path: SETTINGS, method: 'PATCH', times: 1, delay_ms: 800 });
    await go(page, '#/device/nimbo');
    const family = page.getByTestId('family-page');
    await family.getByText('Applies to all your Nimbos').waitFor();
    await family.getByRole('button', { name: 'Small' }).click();
    await family.getByRole('switch', { name: 'Enable Lockscreen' }).click();
    await page.getByText('This setting isn’t available yet.').first().waitFor();
    await page.getByText('Device settings saved.').first().waitFor();
    await waitUntil(async () => (await seen()).filter((w) => w.path === SETTINGS).length === 2, 'two writes');
    const writes = (await seen()).filter((w) => w.path === SETTINGS).map((w) => w.body);
    assert.deepEqual(writes, [{ font_size: 'small' }, { require_password_on_resume: true }]);
    assert.equal(await family.getByRole('button', { name: 'Small' }).getAttribute('aria-pressed'), 'true');
  });
});

// The cloud services page in the built user interface, signed in to the cloud stand-in through
// the service stand-in: the connections with their guidance, the settings writes (one refused in
// the middle), the WebDAV dialog's refusals and success, the activity list and its older pages.
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { accountFrameMargins, DEMO, httpPlugin, startCloudStandIn } from './lib/cloud.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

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
const minutesAgo = (m) => new Date(Date.now() - m * 60_000).toISOString();

async function openCloudPage() {
  const service = await startServiceStandIn({ device: false, args: cloud.serviceArgs() });
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const http = httpPlugin(cloud);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', 'plugin:deep-link|get_current': null },
    relay: http.relay,
    relayed: http.relayed,
  });
  // The first landing of a page load is home (no device); the sign-in page comes after it.
  await page.goto(`${site.origin}/`);
  await waitForHash(page, '#/home');
  await page.evaluate(() => (window.location.hash = '#/signin'));
  await page.getByLabel('Email').fill(DEMO.email);
  await page.getByLabel('Password').fill(DEMO.password);
  await page.getByRole('main').getByRole('button', { name: 'Sign in', exact: true }).click();
  await waitForHash(page, '#/account');
  await page.evaluate(() => (window.location.hash = '#/account/cloud'));
  current = {
    page,
    http,
    service,
    async close() {
      await context.close();
      await service.close();
    },
  };
  return current;
}

async function stored() {
  const { cloud_sync: all } = await cloud.control('GET', '/state');
  return all['acct-ada'];
}

const pushes = (n, service, slugs) =>
  Array.from({ length: n }, (_, i) => ({ id: `push-${service}-${i}`, service, kind: 'push.success', status: 'synced', message: 'Synced', at: minutesAgo(10 + i), docSlug: slugs[i % slugs.length], docTitle: `Draft ${slugs[i % slugs.length]}`, cta: null }));

test('connections with their guidance, the activity list and its older pages', async () => {
  const activity = [
    { id: 'fail-1', service: 'dropbox', kind: 'push.failed', status: 'failed', message: 'Dropbox storage is full.', at: minutesAgo(1), docSlug: 'notes on/rain', docTitle: '  ', cta: { type: 'sync_doc', label: 'Sync again', url: null } },
    ...pushes(10, 'google', ['d1', 'd2', 'd3', 'd4']),
    ...Array.from({ length: 49 }, (_, i) => ({ id: `old-${i}`, service: 'dropbox', kind: 'pull', status: 'info', message: `Checked ${i}`, at: minutesAgo(600 * 24 + i), docSlug: null, docTitle: null, cta: null })),
  ];
  await cloud.control('POST', '/cloud-sync', {
    connections: [
      { service: 'dropbox', connected_as: 'ada@dropbox.test', sync_details: { last_sync_at: minutesAgo(5), last_errors: [{ code: 'storage_is_full', happened_at: minutesAgo(1), requires_action_from_user: true }], next_retry_at: minutesAgo(-5) } },
    ],
    reconnect_required: ['google'],
    activity,
  });
  const { page, http } = await openCloudPage();
  const dropbox = page.getByRole('region', { name: 'Dropbox', exact: true });
  await dropbox.getByText('Your Dropbox storage is full. Free up space and re-sync.').waitFor();
  assert.equal(await dropbox.getByRole('link', { name: 'Go to Dropbox' }).count(), 1);
  assert.equal(await dropbox.getByRole('button', { name: 'Reconnect Dropbox' }).count(), 0);
  assert.equal(await dropbox.getByText('Connected as:').textContent(), 'Connected as: ada@dropbox.test');
  const google = page.getByRole('region', { name: 'Google Drive', exact: true });
  await google.getByText('Reconnect required. Syncing to Google Drive is paused.').waitFor();

  // Ten pushes for four drafts: one group.
  await page.getByText('Synced 4 drafts to Google Drive').waitFor();
  const group = page.locator('li', { hasText: 'Synced 4 drafts to Google Drive' });
  assert.match(await group.textContent(), /Draft d1, Draft d2, Draft d3 \+1 more · 10 syncs/);
  const untitled = page.getByRole('link', { name: 'Untitled draft' });
  await untitled.click();
  assert.equal(http.opened.at(-1), 'https://api.sendrel.com/drafts/notes%20on%2Frain');
  // The draft's sync keeps its service busy while it runs.
  await cloud.control('POST', '/faults', { path: '/api/v2/documents/notes%20on%2Frain/cloud-sync/sync-now', method: 'POST', delay_ms: 700, times: 1 });
  await page.getByRole('button', { name: 'Sync again' }).click();
  await dropbox.locator('button[aria-busy="true"]', { hasText: 'Force re-sync' }).waitFor();
  await page.getByText('Sync queued for the draft.').first().waitFor();
  await dropbox.locator('button[aria-busy="true"]').waitFor({ state: 'detached' });

  await page.screenshot({ path: artifactPath('account-cloud-page.png'), fullPage: true });
  // The frame keeps the shell's content column: centred at most 1180 px wide with 36 px of padding,
  // so (1280 − 1180) / 2 + 36 px from each edge of this window.
  assert.deepEqual(await accountFrameMargins(page), { left: 86, right: 86, top: 36 });
  assert.deepEqual(await seriousViolations(page, 'main'), []);

  // 60 items: the first answer fills its 50, the second (100) has fewer.
  const older = page.getByRole('button', { name: 'Show older activity' });
  await older.waitFor();
  await older.click();
  await page.getByText('Checked 48', { exact: true }).waitFor();
  assert.equal(await older.count(), 0);
  assert.deepEqual((await stored()).actions, [{ action: 'sync-now', target: 'notes on/rain' }]);

  // Reconnecting Google Drive goes to the web site.
  await google.getByRole('button', { name: 'Reconnect Google Drive' }).click();
  await page.getByRole('dialog', { name: 'Connect Google Drive' }).waitFor();
});

test('three settings writes, the middle one refused, end with the shown values equal to the stand-in’s', async () => {
  await cloud.control('POST', '/cloud-sync', { connections: [{ service: 'dropbox', connected_as: 'ada', sync_details: null }] });
  await cloud.control('POST', '/faults', { path: '/api/v2/cloud-sync/settings', method: 'PUT', delay_ms: 700, times: 1 });
  await cloud.control('POST', '/faults', { path: '/api/v2/cloud-sync/settings', method: 'PUT', status: 400, body: { code: 'validation_failed' }, times: 1 });
  const { page } = await openCloudPage();
  await page.getByRole('button', { name: 'Sync all folders to Dropbox' }).click();
  const format = page.getByRole('combobox', { name: 'Sync all drafts as' });
  await format.click();
  await page.getByRole('option', { name: 'MD (Plain text)' }).click();
  await format.click();
  await page.getByRole('option', { name: 'TXT (Plain text)' }).click();
  await page.getByText('Check the details you entered and try again.').first().waitFor();
  await page.waitForFunction(() => document.querySelector('[aria-busy="true"]') === null);
  const s = await stored();
  assert.equal(s.writes.length, 2);
  assert.deepEqual(s.settings.simple, { service: 'dropbox', format: 'txt' });
  assert.equal(await format.textContent(), 'TXT (Plain text)▾');
  assert.equal(s.settings.currently_active, 'simple');
  assert.equal(await page.getByRole('radio', { name: 'Simple' }).getAttribute('aria-checked'), 'true');

  await page.getByRole('radio', { name: 'Advanced' }).click();
  await page.getByText('Cloud settings saved.').first().waitFor();
  assert.equal((await stored()).settings.currently_active, 'advanced');
  assert.equal(await page.getByRole('group', { name: 'Folder A' }).getByRole('combobox', { name: 'Sync to' }).textContent(), 'None▾');
});

test('the WebDAV dialog: refusals by code, then a connection', async () => {
  await cloud.control('POST', '/cloud-sync', { reconnect_required: ['webdav'] });
  const { page } = await openCloudPage();
  await page.getByRole('button', { name: 'Reconnect WebDAV' }).click();
  const dialog = page.getByRole('dialog', { name: 'Connect WebDAV' });
  const connect = dialog.getByRole('button', { name: 'Connect', exact: true });
  await dialog.getByLabel('Server URL').fill('http://dav.example.com/files');
  await dialog.getByLabel('Username').fill(' ada ');
  await dialog.getByLabel('App password').fill('app-pass');
  assert.equal(await connect.isDisabled(), true);
  await dialog.getByLabel('Server URL').fill(' https://10.0.0.7/dav ');
  await connect.click();
  await dialog.getByText("Enter a valid https:// server URL (plain http, local, and private addresses aren't allowed).").waitFor();
  await cloud.control('POST', '/cloud-sync', { webdav_error: 'invalid_credentials' });
  await dialog.getByLabel('Server URL').fill('https://dav.example.com/remote.php/dav/files/ada/Sendrel');
  await connect.click();
  await dialog.getByText('The server rejected the username or password. For Nextcloud/ownCloud, use an app password.').waitFor();
  await dialog.screenshot({ path: artifactPath('webdav-dialog.png') });
  assert.deepEqual(await seriousViolations(page, '[role="dialog"]'), []);
  await connect.click();
  await page.getByText('WebDAV connected as ada@dav.example.com.').first().waitFor();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('region', { name: 'WebDAV', exact: true }).getByText('Connected as:').waitFor();
  const { actions } = await stored();
  assert.deepEqual(actions.at(-1), { action: 'webdav-connect', target: { base_url: 'https://dav.example.com/remote.php/dav/files/ada/Sendrel', username: 'ada', password_given: true } });
});

test('without cloud settings every service but WebDAV offers a direct connect, which goes to the web site', async () => {
  await cloud.control('POST', '/cloud-sync', { settings: null });
  const { page } = await openCloudPage();
  await page.getByText("Cloud settings aren't available yet. You can still connect services below.").waitFor();
  const rows = page.locator('.qm-cloud-row h2');
  assert.deepEqual(await rows.allTextContents(), ['Dropbox', 'Google Drive', 'Evernote', 'OneDrive']);
  await page.getByRole('button', { name: 'Connect OneDrive' }).click();
  await page.getByRole('dialog', { name: 'Connect OneDrive' }).waitFor();
  assert.equal(await page.getByRole('radio', { name: 'Simple' }).count(), 0);
});

test('a pushed cloud-sync event reloads the connections before the next period', async () => {
  const dropbox = (errors) => ({ service: 'dropbox', connected_as: 'ada', sync_details: { last_sync_at: minutesAgo(3), last_errors: errors, next_retry_at: minutesAgo(-5) } });
  await cloud.control('POST', '/cloud-sync', { connections: [dropbox([])] });
  const { page, service } = await openCloudPage();
  const row = page.getByRole('region', { name: 'Dropbox', exact: true });
  await row.getByText('Connected as:').waitFor();
  // The page hears the account's events once its relay subscription is open.
  for (let i = 0; i < 200; i++) {
    const { sessions } = await service.control('GET', '/state');
    if (sessions.some((x) => x.subscriptions.some((sub) => sub.topic === 'sendrel.notifications.event'))) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  await cloud.control('POST', '/cloud-sync', { connections: [dropbox([{ code: 'invalid_service_credentials', happened_at: minutesAgo(1), requires_action_from_user: true }])] });
  await service.control('POST', '/sendrel/notifications', { event: { type: 'cloud_sync.connection.changed' } });
  await row.getByText('Your Dropbox connection was revoked. Disconnect and connect again to resume syncing.').waitFor({ timeout: 5000 });
  assert.equal(await row.getByRole('button', { name: 'Reconnect Dropbox' }).count(), 1);
});

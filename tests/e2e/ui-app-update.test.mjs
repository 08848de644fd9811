// The about page's "Check for Updates…" in the built user interface, against the service
// stand-in and a scripted host bridge: the answers of check_app_update become the manual
// check's toasts, an offer installs through install_app_update with its progress toasts, and
// the offer and the error toast pass the accessibility check in both themes; a critical update
// found at start is offered at once. Screenshots go to the artifacts folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer, watchCsp } from './lib/ui-fixture.mjs';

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

const SETTINGS = { schema_version: 1, channel: 'release', notify_before_install: true, deferred_until: null, first_offered_at: null };

async function openAbout(commands) {
  const service = await startServiceStandIn({ device: false });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: {
      'plugin:app|version': '1.0.1',
      internal_build: false,
      get_onboarding_complete: true,
      host_os: 'linux',
      get_update_settings: SETTINGS,
      ...commands,
    },
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => window.location.hash === '#/home', null, { timeout: 20_000 });
  await page.evaluate(() => {
    window.location.hash = '#/about';
  });
  await page.getByRole('heading', { name: 'Quillmoor Corvane' }).waitFor();
  return {
    page,
    refusals,
    calls: (command) => page.evaluate((c) => window.__hostCalls.filter((x) => x.command === c).map((x) => x.args), command),
    async close() {
      await context.close();
      await service.close();
    },
  };
}

const checkButton = (page) => page.getByRole('button', { name: 'Check for Updates…' });

test('an up-to-date program says so, and a failed check says to try again', async () => {
  const app = await openAbout({ check_app_update: { kind: 'current' } });
  try {
    // The automatic check at start has run; the button adds exactly one more.
    await app.page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'check_app_update'));
    const before = (await app.calls('check_app_update')).length;
    await checkButton(app.page).click();
    await app.page.getByTestId('toast').getByText('Corvane is up to date.').waitFor();
    assert.equal((await app.calls('check_app_update')).length, before + 1);
  } finally {
    await app.close();
  }

  const failing = await openAbout({ check_app_update: { reject: 'could not fetch the update feed: the server answered HTTP status 503' } });
  try {
    await checkButton(failing.page).click();
    await failing.page.getByTestId('toast').getByText('Couldn’t check for updates. Check your connection and try again.').waitFor();
    assert.deepEqual(failing.refusals, []);
  } finally {
    await failing.close();
  }
});

test('an update on a channel that asks first is offered, and installing it shows progress and the host failure', async () => {
  const app = await openAbout({
    check_app_update: { kind: 'available', version: '1.0.2', notes: 'Quillmoor Corvane 1.0.2\n\n- Steadier Bluetooth pairing\n- Faster draft sync', critical: false },
    install_app_update: { reject: 'no pending update to install' },
  });
  try {
    // The check at start offers it; a manual check offers it again in place of that toast.
    const offer = app.page.getByTestId('toast').getByText('Update available: Quillmoor Corvane 1.0.2 — Steadier Bluetooth pairing · Faster draft sync');
    await offer.waitFor();
    await checkButton(app.page).click();
    await app.page.waitForFunction(() => window.__hostCalls.filter((c) => c.command === 'check_app_update').length === 2);
    await app.page.waitForFunction(
      (text) => [...document.querySelectorAll('[data-testid="toast"]')].filter((t) => t.textContent.includes(text)).length === 1,
      'Update available: Quillmoor Corvane 1.0.2',
    );
    await offer.waitFor();
    await app.page.screenshot({ path: artifactPath('ui-app-update-offer.png') });
    assert.deepEqual(await seriousViolations(app.page), []);

    await app.page.getByRole('button', { name: 'Install & restart' }).click();
    await app.page.getByTestId('toast').getByText('Couldn’t install the update: no pending update to install').waitFor();
    assert.deepEqual(await app.calls('install_app_update'), [{ firmwareUpdateInFlight: false }]);
    assert.deepEqual(await app.calls('plugin:process|restart'), []);
    await app.page.screenshot({ path: artifactPath('ui-app-update-install-failed.png') });
    for (const colorScheme of ['light', 'dark']) {
      await app.page.emulateMedia({ colorScheme });
      assert.deepEqual(await seriousViolations(app.page), [], `${colorScheme} theme`);
    }
  } finally {
    await app.close();
  }
});

test('a critical update found at start is offered with a warning whatever the setting', async () => {
  const app = await openAbout({
    get_update_settings: { ...SETTINGS, notify_before_install: false },
    check_app_update: { kind: 'available', version: '1.0.2', notes: 'Fixes a pairing fault.', critical: true },
  });
  try {
    await app.page.getByTestId('toast').getByText('Critical update: Quillmoor Corvane 1.0.2 — Fixes a pairing fault.').waitFor();
    await app.page.getByRole('button', { name: 'Install & restart' }).waitFor();
    assert.deepEqual(await app.calls('install_app_update'), []);
    await app.page.screenshot({ path: artifactPath('ui-app-update-critical.png') });
    assert.deepEqual(await seriousViolations(app.page), []);
  } finally {
    await app.close();
  }
});

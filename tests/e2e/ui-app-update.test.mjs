// The about page's "Check for Updates…" in the built user interface, against the service
// stand-in and a scripted host bridge: the answers of check_app_update become the manual
// check's toasts, an offer installs through install_app_update with its progress toasts, and
// the offer and the error toast pass the accessibility check in both themes; a critical update
// found at start is offered at once; an update that need not ask installs itself once the
// computer is left alone (on the page's fake clock); and the recovery banners show while a
// rollback runs, when it fails and when it was already attempted. Screenshots go to the
// artifacts folder.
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

// `relay` answers the commands it names from this process (so a test can hold an answer back and
// play host events meanwhile); `clock` puts the page on a fake clock from the start.
async function openAbout(commands, { relay = null, clock = false } = {}) {
  const service = await startServiceStandIn({ device: false });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  if (clock) await page.clock.install();
  await installScriptedBridge(page, {
    wsUrl: service.url,
    relay: relay && ((command, args) => relay[command](page, args)),
    relayed: relay ? Object.keys(relay) : [],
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

// The host's progress events as the page hears them while install_app_update runs.
const emitProgress = (page, phase, downloadedBytes, totalBytes) =>
  page.evaluate((p) => window.__emitHostEvent('app-update-progress', p), { phase, downloadedBytes, totalBytes });
const toastWith = (page, text) => page.getByTestId('toast').getByText(text, { exact: true });
// Waits until exactly `count` progress toasts are shown (a closed one leaves with an animation).
const progressToasts = (page, count) =>
  page.waitForFunction(
    (n) => [...document.querySelectorAll('[data-testid="toast"]')].filter((t) => t.textContent.includes('Keep Corvane open.')).length === n,
    count,
  );

test('installing an offered update shows one progress toast per step, then the host failure', async () => {
  const steps = [
    ['downloading', 0, null, 'Quillmoor Corvane 1.0.2: Downloading… Keep Corvane open.'],
    ['downloading', 512, 1024, 'Quillmoor Corvane 1.0.2: Downloading 50%… Keep Corvane open.'],
    ['verifying', 1024, 1024, 'Quillmoor Corvane 1.0.2: Verifying… Keep Corvane open.'],
    ['preparing', 1024, 1024, 'Quillmoor Corvane 1.0.2: Safely stopping the background service… Keep Corvane open.'],
    ['installing', 1024, 1024, 'Quillmoor Corvane 1.0.2: Installing… Keep Corvane open.'],
  ];
  const app = await openAbout(
    { check_app_update: { kind: 'available', version: '1.0.2', notes: 'Steadier pairing.', critical: false } },
    {
      relay: {
        async install_app_update(page) {
          await toastWith(page, 'Preparing Quillmoor Corvane 1.0.2…').waitFor();
          for (const [phase, done, total, text] of steps) {
            await emitProgress(page, phase, done, total);
            await toastWith(page, text).waitFor();
            // Each step's toast takes the place of the one before.
            await progressToasts(page, 1);
          }
          // A second event in the same tenth adds no toast.
          await emitProgress(page, 'installing', 1024, 1024);
          await page.screenshot({ path: artifactPath('ui-app-update-progress.png') });
          return { reject: 'No space left on device' };
        },
      },
    },
  );
  try {
    await app.page.getByRole('button', { name: 'Install & restart' }).click();
    await app.page.getByTestId('toast').getByText('Couldn’t install the update: No space left on device').waitFor();
    await progressToasts(app.page, 0);
  } finally {
    await app.close();
  }
});

test('an update that need not ask installs itself after five idle minutes and says so', async () => {
  const app = await openAbout(
    {
      get_update_settings: { ...SETTINGS, notify_before_install: false },
      check_app_update: { kind: 'available', version: '1.0.2', notes: 'Steadier pairing.', critical: false },
      install_app_update: null,
    },
    { clock: true },
  );
  try {
    await app.page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'check_app_update'));
    // Found at start, it waits for the computer to be left alone.
    await app.page.clock.fastForward(60_000);
    assert.deepEqual(await app.calls('install_app_update'), []);
    await app.page.clock.fastForward(241_000);
    await toastWith(app.page, 'Quillmoor Corvane 1.0.2 — Steadier pairing. — installed').waitFor();
    assert.deepEqual(await app.calls('install_app_update'), [{ firmwareUpdateInFlight: false }]);
    // No progress toasts for a silent install, and no offer.
    assert.equal(await app.page.getByTestId('toast').filter({ hasText: 'Keep Corvane open.' }).count(), 0);
    assert.equal(await app.page.getByTestId('toast').filter({ hasText: 'Update available' }).count(), 0);
    await app.page.getByRole('button', { name: 'Restart now' }).waitFor();
    await app.page.screenshot({ path: artifactPath('ui-app-update-silent-installed.png') });
    assert.deepEqual(await seriousViolations(app.page), []);
  } finally {
    await app.close();
  }
});

// The main window after an update whose service goes away: the banner while the rollback runs,
// then its failure; and, once a rollback was already attempted, that banner at once.
test('the recovery banners: restoring, then its failure, and an attempted rollback', async () => {
  const banner = (page) => page.locator('.qm-status-banner');
  const open = async (record, relay) => {
    const service = await startServiceStandIn({ device: false });
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await page.clock.install();
    await installScriptedBridge(page, {
      wsUrl: service.url,
      relay: relay && ((command) => relay[command](page)),
      relayed: relay ? Object.keys(relay) : [],
      commands: {
        'plugin:app|version': '1.0.2',
        internal_build: false,
        get_onboarding_complete: true,
        host_os: 'linux',
        get_update_settings: SETTINGS,
        check_app_update: { kind: 'current' },
        app_update_recovery_state: record,
      },
    });
    await page.goto(`${site.origin}/`);
    await page.locator('.qm-header').waitFor({ timeout: 20_000 });
    // The service ends and does not come back.
    await service.close();
    return { page, close: () => context.close() };
  };

  let answerRollback;
  const held = new Promise((resolve) => {
    answerRollback = resolve;
  });
  const waiting = await open({ fromVersion: '1.0.1', toVersion: '1.0.2', attempted: false }, { rollback_app_update: () => held });
  try {
    await waiting.page.waitForFunction(() => window.__hostCalls.filter((c) => c.command === 'app_update_recovery_state').length > 0);
    await waiting.page.clock.fastForward(181_000);
    await banner(waiting.page).getByText('Restoring the last known-good version').waitFor();
    await banner(waiting.page).getByText('Corvane is downloading and verifying the previous signed release. Keep Corvane open.').waitFor();
    await waiting.page.screenshot({ path: artifactPath('ui-app-update-restoring.png') });
    assert.deepEqual(await seriousViolations(waiting.page), []);
    answerRollback({ reject: 'the signed rollback release is unavailable' });
    await banner(waiting.page).getByText('Automatic rollback needs help').waitFor();
    await banner(waiting.page)
      .getByText('Corvane couldn’t restore the last known-good signed version: the signed rollback release is unavailable. Reinstall Corvane from the signed download. Settings are preserved.')
      .waitFor();
    await waiting.page.screenshot({ path: artifactPath('ui-app-update-rollback-failed.png') });
    assert.deepEqual(await seriousViolations(waiting.page), []);
  } finally {
    await waiting.close();
  }

  const attempted = await open({ fromVersion: '1.0.1', toVersion: '1.0.2', attempted: true }, null);
  try {
    await banner(attempted.page)
      .getByText('The signed automatic rollback was already attempted and did not restore a healthy connection. Reinstall Corvane from the signed download. Settings are preserved.')
      .waitFor();
    await attempted.page.clock.fastForward(181_000);
    const calls = await attempted.page.evaluate(() => window.__hostCalls.map((c) => c.command));
    assert.ok(!calls.includes('rollback_app_update'), calls.join(', '));
  } finally {
    await attempted.close();
  }
});

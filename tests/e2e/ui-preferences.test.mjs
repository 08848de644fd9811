// The preferences page and the first-run setup in the built user interface, against the service
// stand-in and a scripted host bridge: each section's loading, failure and retry, what a switch
// or a theme card writes, the shortcut capture, and the setup's steps on Linux and macOS.
// Screenshots go to the artifacts folder.
import { after, before, describe, test } from 'node:test';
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

const SHORTCUTS = [
  { id: 'open-window', label: 'Open Corvane', accelerator: 'CmdOrCtrl+Shift+KeyC', defaultAccelerator: 'CmdOrCtrl+Shift+KeyC', registered: true, error: null, withheld: false },
  { id: 'dnd', label: 'Toggle focus', accelerator: 'Ctrl+Alt+KeyD', defaultAccelerator: 'Ctrl+Alt+KeyD', registered: true, error: null, withheld: false },
];

const DISCLOSURE = ['The stack trace of the crash', 'Your OS version', 'The Corvane version', 'An anonymous install ID', 'The time of the crash'];

/**
 * A page in the desktop shell (scripted bridge) on the stand-in. Host commands answer from
 * `commands`; window.__setHostAnswer(command, answer) changes one answer while the page runs.
 */
async function openShell({ tallowmere = true, colorScheme = 'light', hash = '#/preferences', commands = {}, prepare } = {}) {
  const service = await startServiceStandIn({ device: tallowmere });
  if (prepare) await prepare(service);
  const context = await browser.newContext({ colorScheme, viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: {
      'plugin:app|version': '1.0.1',
      internal_build: false,
      get_onboarding_complete: true,
      host_os: 'linux',
      hotkeys_get: SHORTCUTS,
      hotkeys_set: SHORTCUTS,
      telemetry_disclosure: DISCLOSURE,
      get_update_settings: { schema_version: 1, channel: 'release', notify_before_install: false, deferred_until: null, first_offered_at: null },
      ...commands,
    },
  });
  await page.addInitScript(() => {
    const host = window.__CORVANE_HOST__;
    const inner = host.invoke.bind(host);
    const changed = new Map();
    window.__setHostAnswer = (command, answer) => changed.set(command, answer);
    host.invoke = async (command, args) => {
      if (!changed.has(command)) return inner(command, args);
      window.__hostCalls.push({ command, args: args ?? null });
      const answer = changed.get(command);
      if (answer && typeof answer === 'object' && 'reject' in answer) throw answer.reject;
      return answer;
    };
  });
  await page.goto(`${site.origin}/`);
  if (hash) {
    // the first landing comes first; the page asked for is reached from there
    await page.waitForFunction(() => window.location.hash === '#/overview' || window.location.hash === '#/home', null, { timeout: 20_000 });
    await page.evaluate((h) => {
      window.location.hash = h;
    }, hash);
  }
  return {
    page,
    service,
    refusals,
    hostCalls: (command) => page.evaluate((c) => window.__hostCalls.filter((x) => x.command === c).map((x) => x.args), command),
    async journal(method) {
      const { calls } = await service.control('GET', '/calls');
      return calls.filter((c) => c.event === 'call' && c.method === method).map((c) => c.params);
    },
    async close() {
      await context.close();
      await service.close();
    },
  };
}

const section = (page, name) => page.getByRole('region', { name });

async function waitForPage(page) {
  await page.getByRole('heading', { name: 'Preferences', level: 1 }).waitFor();
  await page.getByTestId('typing-test-chime').waitFor();
}

describe('preferences page', () => {
  test('every section fails with its own text and recovers by Retry', async () => {
    const app = await openShell({
      commands: { get_update_settings: { reject: 'update settings unreadable' } },
      // the stores read the document and follow it; with both refused they fail
      prepare: async (service) => {
        for (const method of ['preferences.get', 'preferences.subscribe']) {
          await service.control('POST', '/faults', { method, error: { code: -32000, message: 'busy' } });
        }
      },
    });
    try {
      const { page } = app;
      for (const [name, text] of [
        ['TYPING SPEED', 'Couldn’t read your typing-speed settings.'],
        ['SOUNDS', 'Couldn’t read your sound settings.'],
        ['PRIVACY', 'Couldn’t read your crash-report choice.'],
        ['UPDATES', 'Couldn’t read your update settings.'],
      ]) {
        await section(page, name).getByText(text, { exact: true }).waitFor();
      }
      await app.service.control('DELETE', '/faults');
      await page.evaluate(() =>
        window.__setHostAnswer('get_update_settings', { schema_version: 1, channel: 'beta', notify_before_install: true, deferred_until: null, first_offered_at: null }),
      );
      for (const name of ['TYPING SPEED', 'SOUNDS', 'PRIVACY', 'UPDATES']) {
        await section(page, name).getByRole('button', { name: 'Retry' }).click();
      }
      for (const id of ['typing-speed-widget', 'typing-test-chime', 'privacy-crash-reports', 'updates-ask-before-install']) {
        await page.getByTestId(id).waitFor();
      }
      assert.equal(await page.getByTestId('update-channel-beta').getAttribute('aria-checked'), 'true');
      assert.equal(await page.getByRole('button', { name: 'Retry' }).count(), 0);
      assert.deepEqual(app.refusals, []);
    } finally {
      await app.close();
    }
  });

  test('"Floating dial window" writes only the widget member', async () => {
    const app = await openShell();
    try {
      await waitForPage(app.page);
      await app.page.getByTestId('typing-speed-widget').waitFor();
      await app.service.control('DELETE', '/calls');
      await app.page.getByTestId('typing-speed-widget').click();
      await app.page.waitForFunction(() => document.querySelector('[data-testid="typing-speed-widget"]')?.getAttribute('aria-checked') === 'true');
      await waitFor(async () => (await app.journal('preferences.set')).length > 0);
      assert.deepEqual(await app.journal('preferences.set'), [{ typing_speed: { widget: true } }]);
      const state = await app.service.control('GET', '/state');
      assert.equal(state.preferences.value.typing_speed.widget, true);
    } finally {
      await app.close();
    }
  });

  test('a theme card changes the page and the service document', async () => {
    const app = await openShell();
    try {
      await waitForPage(app.page);
      await app.page.getByTestId('theme-dark').click();
      await app.page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
      await waitFor(async () => (await app.service.control('GET', '/state')).preferences.value.theme === 'dark');
      assert.equal(await app.page.evaluate(() => localStorage.getItem('corvane:theme')), 'dark');
      assert.deepEqual(await app.journal('preferences.set'), [{ theme: 'dark' }]);
    } finally {
      await app.close();
    }
  });

  test('capturing a shortcut: Ctrl+Shift+T is sent, T alone nothing, Backspace the empty accelerator', async () => {
    const app = await openShell();
    try {
      const { page } = app;
      await waitForPage(page);
      const shortcuts = section(page, 'KEYBOARD SHORTCUTS');
      await shortcuts.getByLabel('Open Corvane shortcut').waitFor();
      assert.equal(await shortcuts.getByLabel('Open Corvane shortcut').textContent(), 'Ctrl+Shift+C');
      assert.equal(await shortcuts.getByText('Defaults: Ctrl+Shift+C · Ctrl+Alt+D').count(), 1);
      await shortcuts.getByRole('button', { name: 'Change' }).first().click();
      await page.keyboard.press('t');
      assert.deepEqual(await app.hostCalls('hotkeys_set'), []);
      await page.keyboard.press('Control+Shift+T');
      await waitFor(async () => (await app.hostCalls('hotkeys_set')).length === 1);
      await shortcuts.getByRole('button', { name: 'Change' }).first().click();
      await page.keyboard.press('Backspace');
      await waitFor(async () => (await app.hostCalls('hotkeys_set')).length === 2);
      assert.deepEqual(await app.hostCalls('hotkeys_set'), [
        { actionId: 'open-window', accelerator: 'Ctrl+Shift+KeyT' },
        { actionId: 'open-window', accelerator: '' },
      ]);
    } finally {
      await app.close();
    }
  });

  for (const theme of ['light', 'dark']) {
    test(`the page in the ${theme} theme: screenshot and no serious accessibility violations`, async () => {
      const app = await openShell({ colorScheme: theme });
      try {
        await waitForPage(app.page);
        await section(app.page, 'PRIVACY').getByText("An anonymous install ID", { exact: true }).waitFor();
        await app.page.getByTestId('updates-ask-before-install').waitFor();
        await app.page.evaluate(() => document.fonts.ready);
        await app.page.screenshot({ path: artifactPath(`ui-preferences-${theme}.png`), fullPage: true });
        assert.deepEqual(await seriousViolations(app.page), []);
      } finally {
        await app.close();
      }
    });
  }
});

async function waitFor(check, timeoutMs = 10_000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > until) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 50));
  }
}

const keyswitchSubscriptions = async (service) =>
  (await service.control('GET', '/state')).sessions.flatMap((s) => s.subscriptions).filter((s) => s.topic === 'device.keyswitch.event');

describe('first-run setup', () => {
  test('opens when a Tallowmere is attached, walks the Linux steps and leaves no key-switch subscription', async () => {
    const app = await openShell({ tallowmere: false, hash: '', commands: { get_onboarding_complete: false } });
    try {
      const { page, service } = app;
      await page.getByRole('heading', { name: 'Welcome to Corvane.' }).waitFor();
      assert.equal(await page.getByTestId('onboarding-wizard').count(), 0);
      await service.control('POST', '/devices/attach', {});
      await page.getByTestId('onboarding-welcome').waitFor();
      await page.evaluate(() => document.fonts.ready);
      const shot = (name) => page.screenshot({ path: artifactPath(`ui-onboarding-linux-${name}.png`), fullPage: true });
      assert.equal(
        await page.getByText('Setup takes about a minute: choose its keycaps and tell it which computers it types into. Any step can be skipped and completed later.').count(),
        1,
      );
      assert.equal(await page.getByTestId('onboarding-dots').getAttribute('aria-label'), '3 steps');
      await shot('welcome');
      assert.deepEqual(await seriousViolations(page), []);

      await page.getByRole('button', { name: 'Get started' }).click();
      await page.getByTestId('onboarding-keycaps').waitFor();
      assert.equal(await page.getByRole('button', { name: 'Continue' }).isDisabled(), true);
      await shot('keycaps');
      await page.getByRole('button', { name: 'Skip for now →' }).click();

      await page.getByTestId('slot-0').waitFor();
      assert.equal(await page.getByTestId('slot-0').textContent(), 'This computerWired · Function + ` · Linux detectedmacOSWindowsLinuxiOSAndroidUnset');
      await shot('slots');
      assert.deepEqual(await seriousViolations(page), []);
      await service.control('DELETE', '/calls');
      await page.getByTestId('slot-0-os-windows').click();
      await waitFor(async () => (await app.journal('device.slots.setProfile')).length === 1);
      assert.deepEqual(await app.journal('device.slots.setProfile'), [{ device_id: 'tallowmere-sim-1', slot_index: 0, os_profile: 'windows' }]);
      await page.getByRole('button', { name: 'Continue' }).click();

      await page.getByText('Press any key on your Tallowmere.').waitFor();
      await waitFor(async () => (await keyswitchSubscriptions(service)).length === 1);
      await shot('verify');
      await page.getByRole('button', { name: 'Skip for now →' }).click();
      await page.getByTestId('onboarding-done').waitFor();
      await waitFor(async () => (await keyswitchSubscriptions(service)).length === 0);
      assert.equal(await page.getByTestId('onboarding-dots').getAttribute('aria-label'), 'Setup complete');
      await shot('done');

      await page.getByRole('button', { name: '← Back' }).click();
      await waitFor(async () => (await keyswitchSubscriptions(service)).length === 1);
      await service.control('POST', '/notify', { topic: 'device.keyswitch.event', params: { device_id: 'tallowmere-sim-1' }, device_id: 'tallowmere-sim-1' });
      await page.getByText('Corvane sees your Tallowmere.').waitFor();
      await waitFor(async () => (await keyswitchSubscriptions(service)).length === 0);
      await shot('verify-pressed');
      await page.getByRole('button', { name: 'Continue' }).click();
      await page.getByRole('button', { name: 'Go to Corvane' }).click();
      await page.getByTestId('onboarding-wizard').waitFor({ state: 'detached' });
      assert.deepEqual(await app.hostCalls('set_onboarding_complete'), [{ complete: true }]);
      assert.deepEqual(app.refusals, []);
    } finally {
      await app.close();
    }
  });

  test('"Skip setup" records setup as complete', async () => {
    const app = await openShell({ hash: '', commands: { get_onboarding_complete: false } });
    try {
      await app.page.getByTestId('onboarding-welcome').waitFor();
      await app.page.getByRole('button', { name: 'Skip setup' }).click();
      await app.page.getByTestId('onboarding-wizard').waitFor({ state: 'detached' });
      assert.deepEqual(await app.hostCalls('set_onboarding_complete'), [{ complete: true }]);
    } finally {
      await app.close();
    }
  });

  test('on macOS the setup has the permission and focus steps', async () => {
    const app = await openShell({ hash: '', commands: { get_onboarding_complete: false, host_os: 'macos' } });
    try {
      const { page } = app;
      await page.getByTestId('onboarding-welcome').waitFor();
      assert.equal(
        await page
          .getByText(
            'Setup takes about two minutes: choose its keycaps, tell it which computers it types into, grant the keypress permission, and configure focused writing. Any step can be skipped and completed later.',
          )
          .count(),
        1,
      );
      assert.equal(await page.getByTestId('onboarding-dots').getAttribute('aria-label'), '5 steps');
      await page.getByRole('button', { name: 'Get started' }).click();
      await page.getByRole('button', { name: 'Skip for now →' }).click();
      await page.getByTestId('slot-0').waitFor();
      await page.getByRole('button', { name: 'Skip for now →' }).click();
      await page.getByText('STEP 3 — PERMISSION').waitFor();
      await page.getByText('Grant Accessibility permission.').waitFor();
      assert.equal(await page.getByRole('button', { name: 'Open Accessibility settings' }).isDisabled(), true);
      await page.screenshot({ path: artifactPath('ui-onboarding-macos-accessibility.png'), fullPage: true });
      await page.getByRole('button', { name: 'Skip for now →' }).click();
      await page.getByText('STEP 4 — CHECK').waitFor();
      await page.getByRole('button', { name: 'Skip for now →' }).click();
      await page.getByText('STEP 5 — FOCUS').waitFor();
      await page.getByText('Set up focused writing.').waitFor();
      await page.getByRole('button', { name: 'Continue' }).click();
      await page.getByTestId('onboarding-done').waitFor();
    } finally {
      await app.close();
    }
  });
});

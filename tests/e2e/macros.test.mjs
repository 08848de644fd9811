// The macros page of the built user interface against the service stand-in: creating, recording,
// saving and testing a macro, a rich macro's stored form, a conflicting write, a write this
// computer only partly kept, and the page without a device.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer, watchCsp } from './lib/ui-fixture.mjs';

const DEVICE = 'tallowmere-sim-1';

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

async function openMacros({ tallowmere = true, serviceGone = false } = {}) {
  const service = await startServiceStandIn({ device: tallowmere });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux' },
  });
  // The page lands first (on the overview with a Tallowmere, else home), then goes to the macros.
  await page.goto(`${site.origin}/`);
  const landing = tallowmere ? '#/overview' : '#/home';
  await page.waitForFunction((h) => window.location.hash === h, landing, { timeout: 15_000 });
  // While the service is there the frame sends a Tallowmere page without a Tallowmere home; while
  // it is away the page stays.
  if (serviceGone) {
    await service.control('POST', '/exit', {});
    await page.getByText('Not connected to Corvane’s background service').waitFor({ timeout: 15_000 });
  }
  await page.evaluate(() => {
    window.location.hash = '#/macros';
  });
  return {
    page,
    service,
    refusals,
    state: () => service.control('GET', '/state'),
    async close() {
      await context.close();
      await service.close();
    },
  };
}

const macrosOf = async (app) => (await app.state()).keymaps[DEVICE]?.macros ?? [];

async function createMacro(page, name) {
  await page.getByRole('button', { name: '+ New macro' }).click();
  await page.getByPlaceholder('Macro name…').fill(name);
  await page.getByPlaceholder('Macro name…').press('Enter');
}

describe('macros page', () => {
  test('creates a macro, records keystrokes, saves them and runs the saved macro', async () => {
    const app = await openMacros();
    const { page } = app;
    try {
      await page.getByText('No macros yet — create one to get started.').waitFor({ timeout: 15_000 });
      await createMacro(page, 'Scene break!');
      await page.getByRole('heading', { name: 'MACRO · SCENE-BREAK' }).waitFor();
      assert.deepEqual(await macrosOf(app), [{ id: 'scene-break', steps: [] }]);

      await page.getByRole('button', { name: 'Record keystrokes' }).click();
      await page.getByRole('button', { name: 'Stop recording (Esc)' }).waitFor();
      await page.keyboard.press('Shift+KeyA');
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'Record keystrokes' }).waitFor();
      assert.equal(await page.getByRole('button', { name: 'Save to test' }).isDisabled(), true);
      assert.match(await page.getByTestId('fit-note').textContent(), /^Runs on the keyboard\. No Corvane required \(2\/32 device steps\)\.$/);

      await page.getByRole('button', { name: 'Save', exact: true }).click();
      await page.getByRole('button', { name: 'Test now' }).waitFor();
      const [saved] = await macrosOf(app);
      assert.deepEqual(
        saved.steps.map((s) => [s.keycode, s.modifiers]),
        [
          ['a', ['shift']],
          ['arrow-up', []],
        ],
      );
      assert.deepEqual(
        saved.chain.map((e) => e.action),
        [
          { kind: 'keycode', key: 'a', modifiers: ['shift'] },
          { kind: 'keycode', key: 'arrow-up', modifiers: [] },
        ],
      );

      await page.getByRole('button', { name: 'Test now' }).click();
      await waitFor(async () => (await app.state()).macro_runs.length === 1, 'the macro run');
      assert.deepEqual((await app.state()).macro_runs, [{ device_id: DEVICE, macro_id: 'scene-break' }]);
      assert.deepEqual(app.refusals, []);
    } finally {
      await app.close();
    }
  });

  test('stores an "Open URL" macro with no device steps and its full chain', async () => {
    const app = await openMacros();
    const { page } = app;
    try {
      await page.getByText('No macros yet — create one to get started.').waitFor({ timeout: 15_000 });
      await page.getByRole('button', { name: 'Add example macros' }).click();
      await page.getByRole('heading', { name: 'MACRO · EXAMPLE-SCENE-BREAK' }).waitFor();
      await createMacro(page, 'Open docs');
      await page.getByRole('heading', { name: 'MACRO · OPEN-DOCS' }).waitFor();
      await page.getByRole('button', { name: 'Add step' }).click();
      await page.getByRole('combobox', { name: 'Step 1 type' }).selectOption('openUrl');
      await page.getByRole('textbox', { name: 'Step 1 URL' }).fill('https://example.org/docs');
      assert.equal(await page.getByTestId('fit-note').textContent(), 'Uses rich steps (apps, links, device actions). Runs through Corvane when a bound key fires.');
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      await page.getByRole('button', { name: 'Test now' }).waitFor();
      const link = (await macrosOf(app)).find((m) => m.id === 'open-docs');
      assert.deepEqual(link, { id: 'open-docs', steps: [], chain: [{ action: { kind: 'launcher-url', url: 'https://example.org/docs' }, delay_ms: 0 }] });
      await page.screenshot({ path: artifactPath('ui-macros.png'), fullPage: true });
    } finally {
      await app.close();
    }
  });

  test('a conflicting write shows its banner and the service’s list', async () => {
    const app = await openMacros();
    const { page } = app;
    try {
      await page.getByText('No macros yet — create one to get started.').waitFor({ timeout: 15_000 });
      const current = (await app.state()).keymaps[DEVICE] ?? { version: 1, device_id: DEVICE, layers: [] };
      const theirs = { ...current, version: 7, macros: [{ id: 'from-elsewhere', steps: [] }] };
      await app.service.control('POST', '/faults', {
        method: 'keymap.set',
        times: 1,
        error: { code: -32002, message: 'keymap version conflict (current: 7)', data: theirs },
      });
      await createMacro(page, 'mine');
      await page.getByText('Macros changed on the device during editing. The change wasn’t applied. Review the list and try again.').waitFor();
      assert.deepEqual(await page.getByRole('list', { name: 'Macros' }).getByRole('listitem').allTextContents(), ['from-elsewhereEmpty×']);
      await page.getByRole('button', { name: 'Dismiss' }).click();
      assert.equal(await page.getByText('Macros changed on the device').count(), 0);
    } finally {
      await app.close();
    }
  });

  test('a write this computer is still keeping shows the pending text and the written list', async () => {
    const app = await openMacros();
    const { page } = app;
    try {
      await page.getByText('No macros yet — create one to get started.').waitFor({ timeout: 15_000 });
      await app.service.control('POST', '/keymap', { host_copy: 'pending' });
      await createMacro(page, 'kept');
      await page
        .getByText(
          'Saved to your keyboard. This computer is still saving its copy, which actions only Corvane runs (launchers, hooks, long macros) need after Corvane restarts. If this keeps happening, check this computer’s disk.',
        )
        .waitFor();
      await page.getByRole('heading', { name: 'MACRO · KEPT' }).waitFor();
      assert.deepEqual(await macrosOf(app), [{ id: 'kept', steps: [] }]);
    } finally {
      await app.close();
    }
  });

  test('without a device asks for one', async () => {
    const app = await openMacros({ tallowmere: false, serviceGone: true });
    try {
      await app.page.getByText('Connect your Tallowmere to manage macros').waitFor({ timeout: 15_000 });
      await app.page.getByText('Macros are stored on the device. Connect a Tallowmere over USB or Bluetooth to manage them.').waitFor();
    } finally {
      await app.close();
    }
  });
});

async function waitFor(check, what, timeout = 10_000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

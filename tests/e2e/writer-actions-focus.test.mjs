// The writer-actions and focus pages of the built user interface against the service stand-in:
// changes reaching the stand-in's catalog, adding and restoring applications, and every action
// of the focus profile panel, with the focus-shortcut card only on macOS.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer, watchCsp } from './lib/ui-fixture.mjs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// Installed applications come from these desktop entries only.
const DESKTOP_ENTRIES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures', 'desktop-entries');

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

async function open(hash, { hostOs = 'linux' } = {}) {
  const service = await startServiceStandIn({ env: { XDG_DATA_DIRS: DESKTOP_ENTRIES } });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: {
      'plugin:app|version': '1.0.1',
      internal_build: false,
      get_onboarding_complete: true,
      host_os: hostOs,
      focus_shortcuts_status: { on: false, off: false },
      open_focus_shortcut: null,
    },
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => window.location.hash === '#/overview', null, { timeout: 15_000 });
  await page.evaluate((h) => {
    window.location.hash = h;
  }, hash);
  const calls = async (method) =>
    (await service.control('GET', '/calls')).calls.filter((c) => c.event === 'call' && c.method === method).map((c) => c.params);
  return {
    page,
    service,
    refusals,
    calls,
    state: () => service.control('GET', '/state'),
    async close() {
      await context.close();
      await service.close();
    },
  };
}

const rowOf = (page, app, action) => page.locator(`.wa-row[data-app="${app}"][data-action="${action}"]`);
const catalogEntry = async (app, id) => (await app.state()).catalog.apps.find((e) => e.bundle_id === id);

describe('writer actions page', () => {
  test('both views; Set a key, Off and Reset reach the catalog; adding by identifier and under another identity; a removed app restored', async () => {
    const app = await open('#/writer-actions');
    const { page } = app;
    try {
      await page.getByRole('heading', { name: 'Writer Actions', exact: true }).waitFor({ timeout: 15_000 });
      // By action: the first action by readable name, its function-row key, one row per app.
      await page.getByRole('heading', { name: 'Bold', exact: true }).waitFor();
      await page.getByRole('navigation', { name: 'Writer actions' }).getByRole('button', { name: /^Undo/ }).click();
      assert.equal(await page.getByRole('region', { name: 'Undo' }).locator('.wa-places').textContent(), 'On Undo key');
      assert.equal(await rowOf(page, '_default', 'writer.undo').locator('.wa-row-keys').textContent(), 'Ctrl+Z');
      assert.equal(await rowOf(page, 'lanternterm', 'writer.undo').locator('.wa-row-keys').textContent(), 'Ctrl+Z');

      await page.getByRole('tab', { name: 'By app' }).click();
      await page.getByRole('navigation', { name: 'Apps' }).getByRole('button', { name: /^Inkwell Notes/ }).click();
      await page.getByText('Corvane has shortcuts for this app. Edit any below.').waitFor();
      const redo = rowOf(page, 'inkwell', 'writer.redo');
      assert.equal(await redo.locator('.wa-row-keys').textContent(), 'Ctrl+Y');
      await redo.getByRole('button', { name: 'Edit' }).click();
      await redo.getByRole('button', { name: 'Shift' }).click();
      await redo.getByRole('combobox', { name: 'Key' }).selectOption('R');
      await redo.getByRole('button', { name: 'Save' }).click();
      await redo.getByText('Changed').waitFor();
      assert.equal(await redo.locator('.wa-row-keys').textContent(), 'Ctrl+Shift+R');

      const undo = rowOf(page, 'inkwell', 'writer.undo');
      await undo.getByRole('button', { name: 'Off' }).click();
      await undo.getByText('Off — does nothing here').waitFor();
      await undo.getByRole('button', { name: 'Reset' }).click();
      await undo.getByText('Ctrl+Z').waitFor();
      assert.deepEqual(await app.calls('catalog.set'), [
        { bundle_id: 'inkwell', overrides: { 'writer.redo': { modifiers: ['ctrl', 'shift'], key: 'R' } }, unbound: [] },
        { bundle_id: 'inkwell', overrides: { 'writer.redo': { modifiers: ['ctrl', 'shift'], key: 'R' } }, unbound: ['writer.undo'] },
        { bundle_id: 'inkwell', overrides: { 'writer.redo': { modifiers: ['ctrl', 'shift'], key: 'R' } }, unbound: [] },
      ]);
      assert.deepEqual((await catalogEntry(app, 'inkwell')).overridden, { 'writer.redo': true });
      await page.screenshot({ path: artifactPath('writer-actions-by-app.png'), fullPage: true });

      // Adding by identifier: a draft that reaches the service with its first change.
      await page.getByRole('button', { name: '+ Add app' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText('No app captured. Switch to another app and return.').waitFor();
      await dialog.getByText('the app’s WM_CLASS, e.g. obsidian.').waitFor();
      await dialog.getByRole('textbox', { name: 'App identifier' }).fill('tessarin');
      await dialog.getByRole('textbox', { name: 'App identifier' }).press('Enter');
      await page.getByText('Inherits the default mapping. Changes apply to this app only.').waitFor();
      assert.equal(await catalogEntry(app, 'tessarin'), undefined);
      await rowOf(page, 'tessarin', 'writer.find').getByRole('button', { name: 'Off' }).click();
      await rowOf(page, 'tessarin', 'writer.find').getByText('Off — does nothing here').waitFor();
      assert.deepEqual((await catalogEntry(app, 'tessarin')).unbound, ['writer.find']);

      // An identity the service answers under another one: the answered entry, by its name.
      await page.getByRole('button', { name: '+ Add app' }).click();
      await dialog.getByRole('textbox', { name: 'App identifier' }).fill('org.example.FolioWriter');
      await dialog.getByRole('button', { name: 'Add', exact: true }).last().click();
      await page.getByRole('region', { name: 'Folio Writer' }).waitFor();
      assert.equal(await page.getByRole('navigation', { name: 'Apps' }).getByText('org.example.FolioWriter').count(), 0);

      // Removing a built-in hides it; the dialog lists it under REMOVED APPS and restores it.
      await page.getByRole('navigation', { name: 'Apps' }).getByRole('button', { name: /^Lantern Terminal/ }).click();
      await page.getByRole('button', { name: 'Remove app' }).click();
      await page.getByText('Used for any app without its own mapping.').waitFor();
      assert.equal((await catalogEntry(app, 'lanternterm')).hidden, true);
      assert.equal(await page.getByRole('navigation', { name: 'Apps' }).getByRole('button', { name: /^Lantern Terminal/ }).count(), 0);
      await page.getByRole('button', { name: '+ Add app' }).click();
      await dialog.getByRole('heading', { name: 'REMOVED APPS' }).waitFor();
      await dialog.getByRole('button', { name: 'Restore Lantern Terminal' }).click();
      await page.getByRole('region', { name: 'Lantern Terminal' }).waitFor();
      assert.equal((await catalogEntry(app, 'lanternterm')).hidden, false);
      assert.deepEqual((await app.calls('catalog.set')).slice(-2), [
        { bundle_id: 'lanternterm', overrides: {}, unbound: [], hidden: true },
        { bundle_id: 'lanternterm', overrides: {}, unbound: [], hidden: false },
      ]);
      assert.deepEqual(app.refusals, []);
    } finally {
      await app.close();
    }
  });
});

describe('focus page', () => {
  test('restore defaults, create, rename, set active, try it and end it, effects and delete', async () => {
    const app = await open('#/focus');
    const { page } = app;
    const profile = (name) => page.locator('.focus-profile').filter({ has: page.getByRole('button', { name: `Rename ${name}: ${name}` }) });
    try {
      await page.getByRole('heading', { name: 'No focus profiles' }).waitFor({ timeout: 15_000 });
      assert.equal(await page.getByText('Quillmoor Focus On').count(), 0);
      await page.getByRole('button', { name: 'Restore default profiles' }).click();
      await profile('Pomodoro').waitFor();
      assert.deepEqual(await page.locator('.focus-profile').evaluateAll((ps) => ps.map((p) => p.dataset.profile)), ['quick-sprint', 'deep-work', 'pomodoro']);
      await profile('Quick Sprint').getByText('Active').waitFor();
      assert.deepEqual(await profile('Pomodoro').locator('.focus-chips > *').allTextContents(), ['DND', 'Timer 25 min']);

      const field = page.getByRole('textbox', { name: 'NEW PROFILE NAME' });
      await field.fill('x'.repeat(61));
      await page.getByRole('button', { name: 'Create' }).click();
      await page.getByText('Name must be 60 characters or fewer.').waitFor();
      await field.fill('  Morning pages ');
      await field.press('Enter');
      await profile('Morning pages').waitFor();
      assert.equal(await field.inputValue(), '');
      assert.deepEqual(await app.calls('focus.create'), [{ name: 'Morning pages', effects: { dnd: 'toggle', app_launches: [] } }]);

      await page.getByRole('button', { name: 'Rename Morning pages: Morning pages' }).click();
      await page.getByRole('textbox', { name: 'Rename Morning pages' }).fill('Evening pages');
      await page.getByRole('textbox', { name: 'Rename Morning pages' }).press('Enter');
      const evening = profile('Evening pages');
      await evening.waitFor();
      await evening.getByRole('button', { name: 'Set active' }).click();
      await evening.getByText('Active').waitFor();

      await evening.getByRole('button', { name: 'Try it' }).click();
      await evening.getByRole('button', { name: 'End test' }).waitFor();
      assert.equal((await app.state()).focus.session_on, true);
      await app.service.control('POST', '/faults', { method: 'focus.toggle', times: 1, error: { code: -32012, message: 'focus activation busy' } });
      await evening.getByRole('button', { name: 'End test' }).click();
      await page.getByText('Focus is still turning on or off. Try again once it’s done.').waitFor();
      await evening.getByRole('button', { name: 'End test' }).click();
      await evening.getByRole('button', { name: 'Try it' }).waitFor();
      assert.equal((await app.state()).focus.session_on, false);

      await evening.getByRole('button', { name: 'Edit effects' }).click();
      const minutes = evening.getByRole('spinbutton', { name: 'Timer minutes' });
      await minutes.fill('25.9');
      await minutes.press('Enter');
      await evening.locator('.focus-chips').getByText('Timer 25 min').waitFor();
      await minutes.fill('0.5');
      await minutes.press('Tab');
      await evening.getByText('(0 = no timer)').waitFor();
      await evening.getByText('Reset the wordometer when this profile activates').click();
      await evening.locator('.focus-chips').getByText('Reset wordometer').waitFor();
      const menu = evening.getByRole('combobox', { name: 'Add an app or link' });
      await menu.selectOption({ label: 'Tessarin' });
      await evening.locator('.focus-launches').getByText('Tessarin').waitFor();
      await menu.selectOption({ label: 'Open a link (URL)…' });
      const link = evening.getByRole('textbox', { name: 'Link to open' });
      await link.fill('ftp://files.example.com');
      await link.press('Enter');
      await evening.getByText('"ftp:" links can’t be opened by a profile — use a web (https) or mailto link.').waitFor();
      await link.fill('example.com');
      await evening.getByText('Will open https://example.com/').waitFor();
      await link.press('Enter');
      await evening.locator('.focus-launches').getByText('https://example.com/').waitFor();
      const stored = (await app.state()).focus.profiles.find((p) => p.name === 'Evening pages');
      assert.deepEqual(stored.effects, {
        dnd: 'toggle',
        app_launches: [{ target: 'tessarin.desktop' }, { target: 'https://example.com/' }],
        wordometer: { reset: true, target: 0 },
      });
      assert.deepEqual(
        (await app.calls('focus.update')).map((c) => c.profile.effects.timer ?? null),
        [null, { duration_secs: 1500 }, null, null, null, null],
      );
      assert.deepEqual(await evening.locator('.focus-launches .focus-tag').allTextContents(), ['App', 'Link']);
      await page.screenshot({ path: artifactPath('focus.png'), fullPage: true });

      await evening.getByRole('button', { name: 'Delete' }).click();
      await page.getByRole('dialog').getByText('"Evening pages" and its effects (timer, launches, wordometer) will be deleted. This can’t be undone.').waitFor();
      await page.getByRole('button', { name: 'Delete profile' }).click();
      await page.locator('.focus-profile').nth(2).waitFor();
      await page.waitForFunction(() => document.querySelectorAll('.focus-profile').length === 3);
      assert.deepEqual(app.refusals, []);
    } finally {
      await app.close();
    }
  });

  test('the focus-shortcut card shows only when the host answers macos', async () => {
    const app = await open('#/focus', { hostOs: 'macos' });
    const { page } = app;
    try {
      await page.getByText('Quillmoor Focus On').waitFor({ timeout: 15_000 });
      await page.getByText('turns Do Not Disturb on').waitFor();
      await page.getByRole('button', { name: 'Add Quillmoor Focus Off' }).click();
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'open_focus_shortcut' && c.args?.which === 'off'));
    } finally {
      await app.close();
    }
  });
});

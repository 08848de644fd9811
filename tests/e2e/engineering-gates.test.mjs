// The engineering gates in the built user interface against the service stand-in. A public build
// (all three flags false) sends "/developer" home, shows the factory and bench power notices and
// lets no factory or power call reach the service; an internal build shows "INTERNAL" and the
// header buttons to the three pages.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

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

const base = { 'plugin:app|version': '1.0.1', get_onboarding_complete: true, host_os: 'linux' };
export const PUBLIC = { ...base, internal_build: false, bench_power_enabled: false, factory_mode_enabled: false };
export const INTERNAL = { ...base, internal_build: true, bench_power_enabled: true, factory_mode_enabled: true };

async function openApp(commands) {
  const service = await startServiceStandIn();
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await installScriptedBridge(page, { wsUrl: service.url, commands });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 20_000 });
  return {
    page,
    service,
    go: (hash) => page.evaluate((h) => (window.location.hash = h), hash),
    engineeringCalls: async () =>
      (await service.control('GET', '/calls')).calls.filter((c) => c.event === 'call' && /^(factory|power)\./.test(c.method)),
    async close() {
      await context.close();
      await service.close();
    },
  };
}

describe('a public build', () => {
  test('"/developer" goes home, "/factory" and "/power" show their notices, and no factory or power call is made', async () => {
    const app = await openApp(PUBLIC);
    try {
      const { page } = app;
      await app.go('#/developer');
      await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 20_000 });
      assert.equal(await page.locator('.qm-header-internal').count(), 0);
      for (const name of ['Factory', 'Debug', 'Power']) assert.equal(await page.locator('.qm-header').getByRole('button', { name, exact: true }).count(), 0);

      await app.go('#/factory');
      assert.equal(
        await page.getByTestId('factory-build-notice').textContent(),
        'This is not a Factory build. Run the internal build (-DCORVANE_INTERNAL_BUILD=ON for the UI, -DCORVANE_FACTORY_MODE=ON for the daemon) to enable probe programming, burn, verify, and ship tools.',
      );
      await app.go('#/power');
      assert.equal(
        await page.getByTestId('bench-power-build-notice').textContent(),
        'This is not a Bench Power build. Run the internal build (-DCORVANE_INTERNAL_BUILD=ON for the UI, -DCORVANE_INTERNAL_BUILD=ON for the daemon) to enable the Joulescope power lab — live charts, labeled captures, and per-condition battery-life.',
      );
      assert.deepEqual(await app.engineeringCalls(), []);
    } finally {
      await app.close();
    }
  });
});

describe('an internal build', () => {
  test('the header shows "INTERNAL" and the three buttons, which open their pages', async () => {
    const app = await openApp(INTERNAL);
    try {
      const { page } = app;
      const header = page.locator('.qm-header');
      assert.equal(await header.getByRole('note', { name: 'Internal build' }).textContent(), 'INTERNAL');
      for (const [name, hash] of [['Factory', '#/factory'], ['Power', '#/power'], ['Debug', '#/debug']]) {
        await app.go('#/overview');
        await header.getByRole('button', { name, exact: true }).click();
        await page.waitForFunction((h) => window.location.hash === h, hash);
      }
      assert.equal(await page.getByTestId('factory-build-notice').count(), 0);
    } finally {
      await app.close();
    }
  });
});

// The engineering gates and the debug page in the built user interface against the service
// stand-in. A public build (all three flags false) sends "/developer" home, shows the factory and
// bench power notices, shows the factory refusal on the debug page and lets no factory or power
// call reach the service; an internal build shows "INTERNAL" and the header buttons, and its
// debug page lists probes, identifies, verifies, checks the ship state, burns a fixture image,
// invokes an endpoint, filters its frames by trace and exports them. Screenshots of the debug
// page in both builds go to the artifacts folder, each with an accessibility check.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { artifactPath, launchBrowser } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const REFUSAL = 'factory command "ipc_factory_probe_list" is unavailable in this build';

let browser;
let site;

async function seriousViolations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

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

async function openApp(commands, colorScheme = 'light') {
  const service = await startServiceStandIn();
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, colorScheme });
  const page = await context.newPage();
  await installScriptedBridge(page, { wsUrl: service.url, commands });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 20_000 });
  return {
    page,
    service,
    go: (hash) => page.evaluate((h) => (window.location.hash = h), hash),
    hostCalls: (command) => page.evaluate((c) => window.__hostCalls.filter((x) => x.command === c).map((x) => x.args), command),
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

      await app.go('#/debug');
      const probes = page.getByRole('region', { name: 'SWD probes' });
      await probes.getByText(REFUSAL).waitFor();
      assert.equal(await page.getByTestId('factory-build-notice').count(), 0, 'the debug page has no notice');
      await page.getByRole('heading', { name: 'Command builder' }).waitFor();
      await page.screenshot({ path: artifactPath('debug-page-public.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);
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

  test('the debug page: probes, identify, verify, ship state, a fixture burn, an invocation’s frames by trace and their export', async () => {
    const fixtures = mkdtempSync(path.join(tmpdir(), 'corvane-burn-'));
    const image = path.join(fixtures, 'motor-image.ELF');
    writeFileSync(image, Buffer.alloc(23456, 0x5a));
    const app = await openApp({ ...INTERNAL, choose_open_file: image, choose_save_path: '/home/bench/frames.ndjson', write_chosen_file: null }, 'dark');
    try {
      const { page, service } = app;
      await app.go('#/debug');
      const probes = page.getByRole('region', { name: 'SWD probes' });
      await probes.locator('tbody tr').first().waitFor();
      assert.deepEqual(await probes.locator('tbody tr').allInnerTexts(), [
        'J-Link EDU\t0x1366\t0x1015\t000801234567',
        'ST-Link V3\t0x0483\t0x3752\t003A00293133510B37363734',
      ]);

      const identify = page.getByTestId('identify-motor');
      assert.equal(await identify.getByRole('combobox').inputValue(), '003A00293133510B37363734', 'the motor chip defaults to the ST-Link');
      await identify.getByRole('button', { name: 'Identify' }).click();
      await identify.getByText('✓ STM32C071CBTx · 1 core (cortex-m0+)').waitFor();

      const verify = page.getByTestId('verify');
      await verify.getByLabel('Serial (BVYYWWXXXX)').fill(' bv26010001 ');
      await verify.getByRole('button', { name: 'Verify' }).click();
      await verify.getByText('matches expected bundle ✓').waitFor();
      assert.equal(
        await page.getByTestId('verify-result').textContent(),
        'running v2.4.1 · BuildInfo 2.4.1 release 9f2c41d signed · expected 2.4.1 release 9f2c41d0 signed matches expected bundle ✓',
      );
      await service.control('POST', '/factory', {
        verify: { present: true, firmwareVersion: '2.3.0', buildInfo: null, expected: { version: '2.4.1', channel: 'release', gitSha: '9f2c41d0b7e15a3c' }, matches: false, mismatches: ['version 2.3.0 ≠ 2.4.1', 'BuildInfo unreadable'] },
      });
      await verify.getByRole('button', { name: 'Verify' }).click();
      await verify.getByText('MISMATCH: version 2.3.0 ≠ 2.4.1; BuildInfo unreadable').waitFor();
      const verifyCall = (await service.control('GET', '/calls')).calls.find((c) => c.method === 'factory.verify');
      assert.deepEqual(verifyCall.params, { serial: 'BV26010001', expectedVersion: null, expectedGitSha: null });

      const ship = page.getByTestId('ship-state');
      await ship.getByLabel('Serial').fill('bv26010001');
      await ship.getByRole('button', { name: 'Check / set ship state' }).click();
      await ship.getByText('SoC: 42% (ship window 30–50%)').waitFor();
      assert.deepEqual(await ship.locator('li').allTextContents(), ['✓ battery window 42 % is inside 30–50 %', '✓ ship mode armed; wakes on USB', '– radio off in ship mode']);

      const burn = page.getByTestId('burn');
      await burn.getByRole('button', { name: 'Pick image…' }).click();
      await burn.getByTestId('burn-path').getByText(image).waitFor();
      assert.equal(await burn.getByLabel('Format').inputValue(), 'elf');
      assert.deepEqual(await app.hostCalls('choose_open_file'), [{ title: 'Choose a firmware image', filterName: 'Firmware image', extensions: ['hex', 'elf'] }]);
      await burn.getByLabel('Chip').selectOption('motor');
      await burn.getByRole('button', { name: 'Burn…' }).click();
      assert.equal(await page.getByTestId('burn-question').textContent(), `Flash Motor (STM32C071) from ${image} (ELF). Continue?`);
      await page.getByRole('button', { name: 'Confirm burn' }).click();
      await burn.getByText('Flashed 23,456 bytes to motor.').waitFor();
      const burnCall = (await service.control('GET', '/calls')).calls.find((c) => c.method === 'factory.burn');
      assert.deepEqual(burnCall.params, { chip: 'motor', imagePath: image, format: 'elf', allowErase: false, probeSerial: '003A00293133510B37363734' });

      // An invocation from the command builder, twice, then its frames filtered by the first's trace.
      const builder = page.getByRole('region', { name: 'Command builder' });
      await builder.getByLabel('Endpoint').selectOption({ label: 'primary · set_led (id 2)' });
      await builder.getByLabel('request.index', { exact: true }).fill('7');
      await builder.getByLabel('request.on', { exact: true }).check();
      await builder.getByLabel('request.color.1', { exact: true }).fill('200');
      await builder.getByRole('button', { name: 'Send' }).click();
      await builder.getByTestId('debug-answer').waitFor();
      await builder.getByRole('button', { name: 'Send' }).click();
      await builder.getByTestId('debug-recipe').first().waitFor();
      assert.equal(await builder.getByTestId('debug-recipe').count(), 1, 'the same payload again is one recipe');

      const panel = page.getByRole('region', { name: 'Debug — live frame stream' });
      await panel.getByText('4 of 4 frames').waitFor();
      await page.screenshot({ path: artifactPath('debug-page-internal.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);

      const invokes = (await service.control('GET', '/calls')).calls.filter((c) => c.method === 'debug.endpoints.invoke');
      assert.deepEqual(JSON.parse(invokes[0].params.payload_json), { index: 7, on: true, color: [0, 200, 0], brightness: 0 });
      const firstTrace = await panel.locator('.qm-debug-trace').first().getAttribute('aria-label');
      await panel.locator('.qm-debug-trace').first().click();
      await panel.getByText('2 of 4 frames').waitFor();
      const trace = firstTrace.replace('Show only frames of trace ', '');
      assert.match(trace, /^[0-9a-f]{32}$/);

      await panel.getByRole('button', { name: 'Export visible as .ndjson' }).click();
      const [written] = await (async () => {
        for (let i = 0; i < 50; i++) {
          const calls = await app.hostCalls('write_chosen_file');
          if (calls.length) return calls;
          await new Promise((r) => setTimeout(r, 100));
        }
        return [];
      })();
      assert.equal(written.path, '/home/bench/frames.ndjson');
      const lines = written.text.split('\n');
      assert.equal(lines.pop(), '', 'every line ends with a line feed');
      const frames = lines.map((l) => JSON.parse(l));
      assert.deepEqual(lines, frames.map((f) => JSON.stringify(f)), 'compact JSON, members in the service’s order');
      assert.deepEqual(frames.map((f) => [f.direction, f.address, f.endpoint, f.trace]), [['out', 'primary', 'set_led', trace], ['in', 'primary', 'set_led', trace]]);
      assert.deepEqual(frames[0].payload_json, { index: 7, on: true, color: [0, 200, 0], brightness: 0 });
      const [save] = await app.hostCalls('choose_save_path');
      assert.match(save.suggestedName, /^quillmoor-debug-frames-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.ndjson$/);
      assert.deepEqual({ ...save, suggestedName: null }, { title: 'Export frames', suggestedName: null, filterName: 'NDJSON', extensions: ['ndjson'] });
    } finally {
      await app.close();
      rmSync(fixtures, { recursive: true, force: true });
    }
  });
});

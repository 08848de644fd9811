// The bench power page in the built user interface of an internal build against the service
// stand-in: meters with their rails streaming into the three charts and the device power card,
// a preset reaching the Tallowmere's LEDs, a 30 s idle capture on the stand-in's fast clock
// arriving in Results, the review, the JSON export through the save pair, deleting the last
// capture, and the "in use by another app" text. Screenshots and an accessibility check each.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

const SAVE_PATH = '/tmp/bench-export.json';
const INTERNAL = {
  'plugin:app|version': '1.0.1',
  get_onboarding_complete: true,
  host_os: 'linux',
  internal_build: true,
  bench_power_enabled: true,
  factory_mode_enabled: true,
  choose_save_path: SAVE_PATH,
  write_chosen_file: null,
};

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

/** Loads the app afresh and opens the power page once the first screen is chosen. */
async function showPowerPage(page) {
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 20_000 });
  await page.evaluate(() => (window.location.hash = '#/power'));
  await page.getByRole('heading', { name: 'Instruments' }).waitFor({ timeout: 20_000 });
}

async function openPowerPage(standIn = {}) {
  const service = await startServiceStandIn(standIn);
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await installScriptedBridge(page, { wsUrl: service.url, commands: INTERNAL });
  await showPowerPage(page);
  const calls = async (method) => (await service.control('GET', '/calls')).calls.filter((c) => c.event === 'call' && c.method === method);
  /** The calls of a method once there are at least `count` of them (all of them after 10 s). */
  const callsOnce = async (method, count) => {
    const deadline = Date.now() + 10_000;
    let seen = await calls(method);
    while (seen.length < count && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 100));
      seen = await calls(method);
    }
    return seen;
  };
  return {
    page,
    service,
    calls,
    callsOnce,
    async close() {
      await context.close();
      await service.close();
    },
  };
}

/**
 * Runs the 30 s idle capture to its end. On the fast clock the running line can come and go
 * between two looks, so the end is read from the button: it is disabled from the start call
 * until the capture completes.
 */
async function captureIdle(app) {
  const button = app.page.getByRole('button', { name: 'Capture 30s (idle)' });
  await button.click();
  assert.equal((await app.callsOnce('power.capture.start', 1)).length, 1);
  await app.page.waitForFunction((b) => !b.disabled, await button.elementHandle(), { timeout: 15_000 });
}

async function chooseRole(page, index, role) {
  await page.getByRole('combobox', { name: 'Role' }).nth(index).click();
  await page.getByRole('option', { name: role, exact: true }).click();
}

test('meters stream into the charts, a preset lights the keyboard, and a capture reaches Results, its review and its export', async () => {
  const app = await openPowerPage();
  const { page, service } = app;
  try {
    await page.getByRole('button', { name: 'Refresh' }).click();
    await chooseRole(page, 0, 'Battery rail');
    await chooseRole(page, 1, 'USB rail');
    for (const start of await page.getByRole('button', { name: 'Start', exact: true }).all()) await start.click();
    for (const key of ['power', 'voltage', 'current']) {
      await page.waitForFunction((k) => Number(document.querySelector(`[data-testid="chart-${k}"]`)?.dataset.points) > 0, key, { timeout: 10_000 });
    }
    assert.match(await page.getByTestId('device-power').textContent(), /^Device power \(USB − battery\) · live-?\d+\.\d mW.* avg · USB \d+\.\d mW − battery \d+\.\d mW$/);
    assert.equal(await page.getByTestId('stat-tiles').getByText('P95 power').count(), 1);

    await page.getByRole('button', { name: 'LEDs on (keys + drums)' }).click();
    await page.waitForFunction(async () => true);
    const deadline = Date.now() + 5000;
    let led = [];
    while (Date.now() < deadline && led.length === 0) led = await app.calls('device.led.setAll');
    assert.deepEqual(
      led.map((c) => [c.params.h, c.params.s, c.params.v]),
      [[0, 0, 255]],
    );
    let drums = [];
    while (Date.now() < deadline + 5000 && drums.length < 2) drums = await app.calls('device.drumLed.setAll');
    assert.deepEqual(
      drums.map((c) => [c.params.drum, c.params.v]),
      [['timer', 200], ['wordometer', 200]],
    );
    await page.screenshot({ path: artifactPath('bench-power-monitor.png'), fullPage: true });
    assert.deepEqual(await seriousViolations(page), []);

    await service.control('POST', '/power/clock', { scale: 100 });
    await captureIdle(app);
    const [start] = await app.calls('power.capture.start');
    assert.deepEqual(start.params.workload, { kind: 'idle', wpm: null, durationS: 30, text: null });
    assert.equal(start.params.label, 'Idle 30s');
    assert.equal(start.params.conditions.keyLedsOn, true);

    await page.getByRole('tab', { name: 'Results' }).click();
    await page.getByRole('button', { name: /\(1\)$/ }).waitFor();
    const row = page.locator('.pw-capture-row').first();
    await row.waitFor();
    const cells = await row.locator('td').allTextContents();
    assert.equal(cells[2], 'idle');
    assert.equal(cells[3], 'bl 100% · keyLED · drumLED · radio off · awake');
    assert.match(cells[4], /^\d+\.\d\d$/);
    assert.match(cells[5], /^\d+\.\d{3}$/);
    assert.equal(cells[6], '—');

    await page.getByLabel('Capacity (mAh)').fill('1000');
    await page.getByRole('button', { name: 'Save + recompute' }).click();
    const [inputs] = await app.callsOnce('power.batteryLife.set', 1);
    assert.deepEqual(inputs?.params.inputs ?? null, { capacityMah: 1000, nominalV: 3.7, deratingFraction: 0.9 });
    await page.waitForFunction(() => /^\d+\.\d$/.test(document.querySelectorAll('.pw-capture-row td')[6]?.textContent ?? ''));
    await page.screenshot({ path: artifactPath('bench-power-results.png'), fullPage: true });
    assert.deepEqual(await seriousViolations(page), []);

    await page.getByRole('button', { name: 'JSON', exact: true }).click();
    await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'write_chosen_file'));
    const [write] = await page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'write_chosen_file').map((c) => c.args));
    assert.equal(write.path, SAVE_PATH);
    const exported = JSON.parse(write.text);
    assert.equal(Object.keys(exported)[0], 'units');
    assert.equal(exported.durationS, 30);

    await row.locator('td').nth(1).click();
    await page.getByText(/^Window: 0\.00s – 30\.00s · \d+ points$/).waitFor();
    const [review] = await app.callsOnce('power.review.window', 1);
    assert.equal(review.params.maxPoints, 2000);
    await page.screenshot({ path: artifactPath('bench-power-review.png'), fullPage: true });
    assert.deepEqual(await seriousViolations(page), []);

    await page.getByRole('button', { name: '← Back to captures' }).click();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await page.getByText('No sessions. Run a capture in the Monitor tab.').waitFor();
  } finally {
    await app.close();
  }
});

test("a Nimbo's backlight follows its presets, and a stored session and capture are renamed", async () => {
  const app = await openPowerPage({ device: false, args: ['--writing-device', 'nimbo'] });
  const { page, service } = app;
  try {
    await page.getByText(/^Backlight applies live to .+; WiFi\/BLE\/sleep are recorded only\.$/).waitFor();
    const presets = [
      ['Backlight 100%', { backlight_enabled: true, backlight_brightness: 100 }],
      ['All off', { backlight_enabled: false, backlight_brightness: 0 }],
    ];
    for (const [n, [preset]] of presets.entries()) {
      await page.getByRole('button', { name: preset, exact: true }).click();
      await app.callsOnce('device.settings.set', n + 1);
    }
    assert.deepEqual(
      (await app.calls('device.settings.set')).map((c) => c.params),
      presets.map(([, settings]) => ({ device_id: 'nimbo-sim-1', settings })),
    );

    await service.control('POST', '/power/clock', { scale: 100 });
    await captureIdle(app);
    await page.getByRole('tab', { name: 'Results' }).click();
    await page.getByRole('button', { name: /\(1\)$/ }).waitFor();

    await page.getByRole('button', { name: /^Rename session: / }).click();
    await page.getByLabel('Rename session').fill('Nimbo baseline');
    await page.getByLabel('Rename session').press('Enter');
    await page.getByRole('button', { name: 'Rename capture: Idle 30s' }).click();
    await page.getByLabel('Rename capture').fill('Backlight off, idle');
    await page.getByLabel('Rename capture').press('Enter');
    const [sessionRename] = await app.callsOnce('power.session.rename', 1);
    const [captureRename] = await app.callsOnce('power.capture.rename', 1);
    assert.equal(sessionRename.params.name, 'Nimbo baseline');
    assert.deepEqual(captureRename.params, { sessionId: sessionRename.params.sessionId, captureId: captureRename.params.captureId, label: 'Backlight off, idle' });

    // A fresh page knows only what the service stored.
    await showPowerPage(page);
    await page.getByRole('tab', { name: 'Results' }).click();
    await page.getByRole('button', { name: 'Nimbo baseline (1)' }).waitFor();
    await page.getByRole('button', { name: 'Rename capture: Backlight off, idle' }).waitFor();
  } finally {
    await app.close();
  }
});

test('a meter held by another app shows what to do', async () => {
  const app = await openPowerPage();
  try {
    await app.service.control('POST', '/faults', { method: 'power.monitor.start', error: { code: -32000, message: 'power.monitor.start: jsdrv open JS220-000415 failed rc=-17' } });
    await app.page.getByRole('button', { name: 'Start', exact: true }).first().click();
    await app.page.getByText('The Joulescope is in use by another app. Quit the Joulescope desktop app, then Start monitor again.').waitFor();
  } finally {
    await app.close();
  }
});

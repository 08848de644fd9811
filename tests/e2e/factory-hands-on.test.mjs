// The hands-on pages of a station run over the service stand-in, as the operator meets them: every
// input pressed in matrix mode, the four colours on keys and drums, both drums run and judged.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './lib/browser.mjs';
import { HEALTHY, KNOB_EVENTS, SERIAL, UNIT, check, enabled, openStation } from './lib/factory-station.mjs';
import { startStaticServer } from './lib/ui-fixture.mjs';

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

describe('factory hands-on pages', () => {
  test('inputs, backlights and motors pass as an operator works through them', async (t) => {
    const { page, service } = await openStation({ browser, site, t, unit: HEALTHY });
    await page.getByLabel('Serial').fill(SERIAL);
    await enabled(page, 'Start');
    await page.getByRole('button', { name: 'Start' }).click();

    // Inputs: typing stops while the page is armed, and comes back once the page is left.
    await page.getByRole('heading', { name: '2. HMI inputs' }).waitFor();
    const state = () => service.control('GET', '/state');
    await page.getByText('Arming matrix mode…').waitFor({ state: 'detached' });
    assert.deepEqual((await state()).typing_suspended, [UNIT]);
    await service.control('POST', '/keyswitch', { device_id: UNIT, switches: 'all' });
    for (const event of KNOB_EVENTS) await service.control('POST', '/aux', { device_id: UNIT, ...event });
    await page.getByText('99 / 99 registered').waitFor();
    await page.getByText('Every input registered').waitFor();
    await check(page, 'factory-run-hmi-registered.png');
    await page.getByRole('button', { name: 'Next' }).click();

    await page.getByRole('heading', { name: '3. Backlights' }).waitFor();
    assert.deepEqual((await state()).typing_suspended, []);
    const [run] = (await state()).factory_runs.open_runs;
    for (const colour of ['RED', 'GREEN', 'BLUE', 'WHITE']) {
      await page.getByRole('button', { name: colour, exact: true }).click();
      await page.getByRole('button', { name: `${colour} ✓` }).waitFor();
    }
    const lit = (await state()).tallowmere[UNIT];
    assert.deepEqual([lit.key_leds['0,0'], lit.drum_leds], [{ h: 0, s: 0, v: 255 }, { timer: { h: 0, s: 0, v: 255 }, wordometer: { h: 0, s: 0, v: 255 } }]);
    await check(page, 'factory-run-backlights.png');
    await page.getByRole('button', { name: 'Next' }).click();

    await page.getByRole('heading', { name: '4. Motors' }).waitFor();
    const dark = (await state()).tallowmere[UNIT];
    assert.deepEqual([dark.key_leds, dark.drum_leds], [{}, { timer: { h: 0, s: 0, v: 0 }, wordometer: { h: 0, s: 0, v: 0 } }]);
    await page.getByRole('button', { name: 'Run', exact: true }).click();
    await page.getByRole('button', { name: 'Confirmed — run' }).click();
    await page.getByRole('button', { name: 'Reads 0:00 ✓' }).click({ timeout: 20_000 });
    await page.getByRole('button', { name: 'Reads 0 ✓' }).click({ timeout: 20_000 });
    await enabled(page, 'Done');
    await page.getByText('home → 60, -60 ticks → home; operator confirmed 0:00').waitFor();
    await check(page, 'factory-run-motors.png');
    await page.getByRole('button', { name: 'Done' }).click();

    await page.getByRole('heading', { name: '5. Ship' }).waitFor();
    const after = await state();
    assert.ok(after.drum_motors[UNIT].halts >= 1, 'leaving the motors page halts them');
    assert.deepEqual(after.drum_motors[UNIT].offsets, { timer: 0, wordometer: 0 });

    // The record the service keeps carries each page's steps as posted.
    await page.getByRole('button', { name: 'Skip' }).click();
    await page.getByText('INCOMPLETE', { exact: true }).waitFor();
    const record = (await state()).factory_runs.records.find((r) => r.runId === run);
    const posted = Object.fromEntries(record.steps.filter((s) => s.kind !== 'Gate').map((s) => [s.id, [s.status, s.detail]]));
    assert.deepEqual(posted, {
      hmi: ['pass', '91/91 matrix switches; knob cw✓/ccw✓; tilt ↑✓/↓✓/←✓/→✓; power ✓; press ✓'],
      backlight: ['pass', 'colors shown board-wide: red, green, blue, white (keys + timer + wordometer drums, full brightness)'],
      'motor-timer': ['pass', 'home → 60, -60 ticks → home; operator confirmed 0:00'],
      'motor-wordometer': ['pass', 'jogs 100000, -100001, 1 — must end reading 0; operator confirmed 0'],
      ...Object.fromEntries(record.steps.filter((s) => s.id === 'ship-state').map((s) => [s.id, [s.status, s.detail]])),
    });
  });
});

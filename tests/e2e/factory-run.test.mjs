// A test run at the factory station as an operator goes through it, over the service stand-in:
// the scan and Start, the pages of the run, the result and its record in History, a start the
// service refuses, the station settings and the summary file.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser } from './lib/browser.mjs';
import { eventually } from './lib/desktop.mjs';
import { HEALTHY, KNOB_EVENTS, SERIAL, UNIT, check, enabled, openStation as open, scanAndStart } from './lib/factory-station.mjs';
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

const openStation = (t, unit, setUp, commands) => open({ browser, site, t, unit, setUp, commands });

/** Pages 2 to 4 passed as the operator does them: every input, every colour, both drums judged. */
async function passHandsOnPages(page, service) {
  await page.getByRole('heading', { name: '2. HMI inputs' }).waitFor();
  await page.getByText('Arming matrix mode…').waitFor({ state: 'detached' });
  await service.control('POST', '/keyswitch', { device_id: UNIT, switches: 'all' });
  for (const event of KNOB_EVENTS) await service.control('POST', '/aux', { device_id: UNIT, ...event });
  await page.getByText('Every input registered').waitFor();
  await page.getByRole('button', { name: 'Next' }).click();

  await page.getByRole('heading', { name: '3. Backlights' }).waitFor();
  for (const colour of ['RED', 'GREEN', 'BLUE', 'WHITE']) {
    await page.getByRole('button', { name: colour, exact: true }).click();
    await page.getByRole('button', { name: `${colour} ✓` }).waitFor();
  }
  await page.getByRole('button', { name: 'Next' }).click();

  await page.getByRole('heading', { name: '4. Motors' }).waitFor();
  await page.getByRole('button', { name: 'Run', exact: true }).click();
  await page.getByRole('button', { name: 'Confirmed — run' }).click();
  await page.getByRole('button', { name: 'Reads 0:00 ✓' }).click({ timeout: 20_000 });
  await page.getByRole('button', { name: 'Reads 0 ✓' }).click({ timeout: 20_000 });
  await enabled(page, 'Done');
  await page.getByRole('button', { name: 'Done' }).click();
}

describe('factory run', () => {
  test('a healthy unit goes through every page, ships and passes, and History keeps the record', async (t) => {
    const { page, service } = await openStation(t, HEALTHY);
    await scanAndStart(page);
    await page.getByRole('heading', { name: '2. HMI inputs' }).waitFor();
    const [runId] = (await service.control('GET', '/state')).factory_runs.open_runs;
    await page.getByText(`Run ${runId.slice(0, 8)} · step 2 of 5`).waitFor();
    await page.getByText(new RegExp(`^${SERIAL} · \\d+:\\d{2}$`)).waitFor();
    await passHandsOnPages(page, service);

    await page.getByRole('heading', { name: '5. Ship' }).waitFor();
    await page.getByText(`Run ${runId.slice(0, 8)} · step 5 of 5`).waitFor();
    const steps = page.getByRole('list', { name: 'Steps so far' });
    await steps.getByText('Motor — wordometer').waitFor();
    await check(page, 'factory-run-ship.png');
    await page.getByRole('button', { name: 'Ship it' }).click();

    const result = page.getByRole('region', { name: 'Result' });
    await result.getByRole('heading', { name: 'PASS', exact: true }).waitFor();
    await result.getByText(new RegExp(`^${SERIAL} · \\d+ s$`)).waitFor();
    await result.getByText('factory reset, ship mode and power-off acknowledged').waitFor();
    await check(page, 'factory-run-pass.png');
    await result.getByRole('button', { name: 'Test next unit' }).click();
    await page.getByRole('heading', { name: '1. Scan unit' }).waitFor();

    await page.getByRole('tab', { name: 'History' }).click();
    await page.getByRole('button', { name: `Report of ${SERIAL}` }).click();
    await page.getByText('home → 60, -60 ticks → home; operator confirmed 0:00').waitFor();
    await check(page, 'factory-history-report.png');
  });

  test('a bench station over Bluetooth: the operator confirms the power-off and the pass says PD was waived', async (t) => {
    const bluetooth = { ...HEALTHY, transport: 'ble', transports: [{ kind: 'ble', ble_slot: 0 }] };
    const { page, service } = await openStation(t, bluetooth, async (service) => {
      await service.control('POST', '/diagnostics/readings', { device_id: UNIT, ble_radio: { slots: [{ connected: true, rssi_dbm: -52 }] } });
      const { script } = await service.control('POST', '/factory', {});
      await service.control('POST', '/factory', { settings: { ...script.settings, benchWaivePd: true } });
    });
    await page.getByText('Bench mode: the USB-PD check is waived. Do not use this station for production units.').waitFor();
    await scanAndStart(page);
    await passHandsOnPages(page, service);

    await page.getByRole('heading', { name: '5. Ship' }).waitFor();
    await page.getByRole('button', { name: 'Ship it' }).click();
    const confirm = page.getByTestId('ship-confirm');
    await confirm.getByText('Did the unit power off (display dark, no response)?').waitFor();
    await check(page, 'factory-run-ship-confirm.png');
    await confirm.getByRole('button', { name: 'Yes — powered off' }).click();

    const result = page.getByRole('region', { name: 'Result' });
    await result.getByRole('heading', { name: 'PASS · PD waived (bench)' }).waitFor();
    await result.getByText('Bench run: the USB-PD check was waived, so this is not a production result. The record says so.').waitFor();
    await result.getByText('operator confirmed power-off').waitFor();
    await check(page, 'factory-run-pass-waived.png');
  });

  test('failing the inputs page records a FAIL at once', async (t) => {
    const { page, service } = await openStation(t, HEALTHY);
    await scanAndStart(page);
    await page.getByRole('heading', { name: '2. HMI inputs' }).waitFor();
    await page.getByText('Arming matrix mode…').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Fail' }).click();

    const result = page.getByRole('region', { name: 'Result' });
    await result.getByRole('heading', { name: 'FAIL', exact: true }).waitFor();
    await result.getByText(new RegExp(`^${SERIAL} · \\d+ s — hmi: operator failed HMI test — 0/91 matrix switches;`)).waitFor();
    await result.getByText('Set this unit aside as a FAIL — record saved and queued.').waitFor();
    // The record is in, and the inputs page let the keys type again as it closed.
    await eventually(async () => {
      const state = await service.control('GET', '/state');
      return state.typing_suspended.length === 0 && state.factory_runs.open_runs.length === 0;
    }, { what: 'the run finished with matrix mode off' });
    await check(page, 'factory-run-fail.png');
    await result.getByRole('button', { name: 'Test next unit' }).click();
    await page.getByRole('heading', { name: '1. Scan unit' }).waitFor();
  });

  test('a start the service refuses lands in History, whose summary goes to the folder saved in Settings', async (t) => {
    const folder = mkdtempSync(path.join(tmpdir(), 'corvane-e2e-fgt-'));
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    // The verify answer still matches, so the page lets Start through; the service's own gate
    // reads the unit's firmware and refuses.
    const { page, service } = await openStation(t, { motor_firmware_version: '2.4.1', firmware_version: '2.4.0' }, undefined, { choose_folder: folder });
    await scanAndStart(page);
    const refusal = page.getByTestId('start-refused');
    await refusal.getByText('Firmware version: 2.4.0 (need 2.4.1)').waitFor();
    await check(page, 'factory-run-refused.png');

    await page.getByRole('tab', { name: 'History' }).click();
    await page.getByRole('button', { name: `Report of ${SERIAL}` }).click();
    await page.getByText('start refused — firmware-version: 2.4.0 (need 2.4.1)').waitFor();

    await page.getByRole('tab', { name: 'Settings' }).click();
    await page.getByRole('button', { name: 'Choose…' }).click();
    assert.equal(await page.getByLabel('Records export directory').inputValue(), folder);
    await page.getByLabel('Battery floor (%)').fill('45');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByText('Saved.', { exact: true }).waitFor();
    const { script } = await service.control('POST', '/factory', {});
    assert.deepEqual([script.settings.exportDir, script.settings.batteryMinPercent, script.settings.stationId], [folder, 45, 'bench-1']);

    await page.getByRole('tab', { name: 'History' }).click();
    await page.getByRole('button', { name: 'Fail', exact: true }).click();
    await page.getByRole('button', { name: 'Export summary CSV' }).click();
    const written = await page.getByText(/^Written: 1 run\(s\) → /).textContent();
    const file = written.slice(written.indexOf('→ ') + 2);
    assert.equal(path.dirname(file), folder);
    assert.match(readFileSync(file, 'utf8').split('\r\n')[1], new RegExp(`^[0-9a-f-]{36},${SERIAL},rework,false,`));
  });
});

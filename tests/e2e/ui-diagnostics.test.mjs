// The diagnostics pages of the built user interface against the service stand-in: the
// troubleshooting page with a Tallowmere on USB and on Bluetooth, the connection doctor with the
// service stopped. Screenshots go to the artifacts folder; every page gets an accessibility check.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer, watchCsp } from './lib/ui-fixture.mjs';

const D = 'tallowmere-sim-1';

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

async function openPage(route, { prepare, commands = {}, relay } = {}) {
  const service = await startServiceStandIn();
  const control = (path, body) => service.control('POST', path, body);
  if (prepare) await prepare(control);
  const context = await browser.newContext({ viewport: { width: 1280, height: 1100 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', ...commands },
    ...(relay ? relay : {}),
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(home|overview)/.test(window.location.hash), null, { timeout: 20_000 });
  await page.evaluate((r) => {
    window.location.hash = `#${r}`;
  }, route);
  return {
    page,
    service,
    control,
    refusals,
    async close() {
      await context.close();
      await service.close();
    },
  };
}

describe('troubleshooting page', () => {
  test('a Tallowmere on USB: its facts, a clear doctor, "Wired" and no Bluetooth footer', async () => {
    const t = await openPage('/troubleshooting');
    try {
      const content = t.page.getByTestId('troubleshooting-page');
      await content.getByRole('heading', { level: 1, name: 'Troubleshooting' }).waitFor();
      const doctor = content.getByTestId('connection-doctor');
      await doctor.getByRole('heading', { name: 'All clear' }).waitFor({ timeout: 20_000 });
      assert.match(await doctor.getByTestId('doctor-service').innerText(), /Connected over ws · service /);
      assert.equal(await doctor.getByText('Accessibility permission').count(), 0);
      const facts = await content.getByTestId('device-facts').innerText();
      assert.match(facts, /BV25010001/);
      assert.match(facts, /v2\.4\.1/);
      const link = content.getByTestId('connection-card');
      await link.getByText('Wired', { exact: true }).waitFor();
      assert.match(await link.getByTestId('slot-row-0').innerText(), /This computer[\s\S]*USB-C · wired[\s\S]*Stable/);
      assert.equal(await content.getByTestId('bluetooth-footer').count(), 0);
      const power = content.getByTestId('power-card');
      await power.getByText('USB-PD NEGOTIATED').waitFor();
      assert.match(await power.innerText(), /Healthy[\s\S]*87%[\s\S]*9 V · 3\.0 A[\s\S]*27 W · requested 1\.25 A[\s\S]*1h 2m/);
      assert.equal(await content.getByTestId('field-diagnostics').count(), 0);
      await t.page.screenshot({ path: artifactPath('diagnostics-troubleshooting-usb.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(t.page), []);
      assert.deepEqual(t.refusals, []);
    } finally {
      await t.close();
    }
  });

  test('a Tallowmere on Bluetooth: the signal, the radio line, and the field counters of an internal build', async () => {
    const t = await openPage('/troubleshooting', {
      commands: { internal_build: true },
      prepare: async (control) => {
        await control('/devices/update', {
          device_id: D,
          changes: { transport: 'ble', transports: [{ kind: 'ble' }], ble_slot: 1, capability_names: ['ble-radio-status', 'state-push'] },
        });
        await control('/slots', { device_id: D, slot_index: 0, changes: { state: 'empty', active: false, host_name: null } });
        await control('/slots', { device_id: D, slot_index: 1, changes: { state: 'connected', active: true, host_name: 'Studio Mac', signal_dbm: -79 } });
        await control('/slots', { device_id: D, slot_index: 2, changes: { state: 'paired-but-not-connected', host_name: 'iPad' } });
        await control('/diagnostics/readings', {
          device_id: D,
          power: { contract_exists: false, vbus_mv: 0, connected: false },
          ble_radio: { advertising: 'slow', tx_power_dbm: 4, address: 'C2:11:9A:3C:07:B1', address_type: 'random' },
          diag: { reset_reason: 2, uptime_seconds: 600, motor_consecutive_misses: 2, boot_state: 2 },
        });
      },
    });
    try {
      const content = t.page.getByTestId('troubleshooting-page');
      const link = content.getByTestId('connection-card');
      await link.getByText('Fair', { exact: true }).first().waitFor({ timeout: 20_000 });
      assert.match(await link.getByTestId('slot-row-1').innerText(), /Studio Mac[\s\S]*-79 dBm — Move the Tallowmere closer to this computer\./);
      assert.match(await link.getByTestId('slot-row-2').innerText(), /iPad[\s\S]*Paired · not connected/);
      const footer = link.getByTestId('bluetooth-footer');
      await footer.getByText('advertising (slow) · TX power 4 dBm · keyboard address C2:11:9A:3C:07:B1 (random static)').waitFor();
      assert.match(await footer.innerText(), /Not connecting\? Remove any stale “Tallowmere” bond/);
      assert.match(await content.getByTestId('device-facts').innerText(), /BLE slot 2/);
      assert.match(await content.getByTestId('power-card').innerText(), /BUS POWER[\s\S]*not connected/);
      const diag = content.getByTestId('field-diagnostics');
      await diag.getByText('2 missed replies').waitFor();
      assert.match(await diag.innerText(), /Check[\s\S]*watchdog[\s\S]*First boot after update/);
      await t.page.screenshot({ path: artifactPath('diagnostics-troubleshooting-ble.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(t.page), []);
    } finally {
      await t.close();
    }
  });

  test('the doctor with the service stopped: one issue to fix, the device unknown', async () => {
    const t = await openPage('/troubleshooting');
    try {
      const doctor = t.page.getByTestId('connection-doctor');
      await doctor.getByRole('heading', { name: 'All clear' }).waitFor({ timeout: 20_000 });
      await t.service.close();
      await doctor.getByRole('heading', { name: '1 issue to fix' }).waitFor({ timeout: 30_000 });
      assert.match(await doctor.getByTestId('doctor-service').innerText(), /Not reachable\. Start it below\./);
      assert.match(await doctor.getByTestId('doctor-device').innerText(), /Can’t check until the background service is connected\./);
      assert.equal(await doctor.getByRole('button', { name: 'Start service' }).count(), 1);
      await t.page.screenshot({ path: artifactPath('diagnostics-doctor-service-stopped.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(t.page), []);
    } finally {
      await t.close().catch(() => {});
    }
  });
});

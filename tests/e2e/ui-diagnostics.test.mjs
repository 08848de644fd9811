// The diagnostics pages of the built user interface against the service stand-in: the
// troubleshooting page with a Tallowmere on USB and on Bluetooth, the connection doctor with the
// service stopped, the logs page merging both logs, and a problem report previewed, copied and
// sent to the back-office stand-in. Screenshots go to the artifacts folder; every page gets an
// accessibility check.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { BACK_OFFICE_HOST, httpPlugin, startBackOfficeStandIn } from './lib/cloud.mjs';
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

const HOUR = 3_600_000;
const INSTALL_ID = '3f1c2f5e-2a65-4a0e-9d3c-7a1b2c3d4e5f';

describe('logs and problem reports', () => {
  test('the logs page merges the service’s tail and the app’s log, and filters them', async () => {
    const now = Date.now();
    const t = await openPage('/troubleshooting/logs', {
      commands: {
        ui_logs_tail: [{ timestamp_ms: now - 2 * HOUR, level: 'info', target: 'corvane_ui::page', message: 'page shown' }],
      },
      prepare: (control) =>
        control('/diagnostics/logs', {
          entries: [
            { timestamp: 'not a time', level: 'error', target: 'usb', message: 'undated line' },
            { age_ms: 3 * HOUR, level: 'warn', target: 'ble', message: 'Bond lost on slot 2' },
            { age_ms: HOUR, level: 'debug', target: 'ipc', message: 'handshake done' },
          ],
        }),
    });
    try {
      const content = t.page.getByTestId('logs-page');
      await content.getByRole('heading', { level: 1, name: 'Logs & report a problem' }).waitFor();
      const viewer = content.getByTestId('log-viewer');
      await viewer.getByText('Live', { exact: true }).waitFor({ timeout: 20_000 });
      await viewer.getByText('page shown').waitFor();
      const lines = await viewer.locator('.dg-log-line').allInnerTexts();
      assert.deepEqual(
        lines.map((l) => l.split(/\s+/).slice(0, 3).join(' ')),
        ['— service ERROR', lines[1].split(/\s+/).slice(0, 1) + ' service WARN', lines[2].split(/\s+/).slice(0, 1) + ' app INFO', lines[3].split(/\s+/).slice(0, 1) + ' service DEBUG'],
      );
      assert.match(lines[2], /^\d\d:\d\d:\d\d/);
      assert.equal(await viewer.getByTestId('log-count').innerText(), '4 / 4');
      await viewer.getByRole('combobox', { name: 'SOURCE' }).selectOption('app');
      assert.equal(await viewer.getByTestId('log-count').innerText(), '1 / 4');
      await viewer.getByRole('combobox', { name: 'SOURCE' }).selectOption('all');
      await viewer.getByRole('searchbox', { name: 'Search logs' }).fill('BOND');
      assert.equal(await viewer.getByTestId('log-count').innerText(), '1 / 4');
      await viewer.getByRole('searchbox', { name: 'Search logs' }).fill('');
      assert.equal(await t.page.getByRole('button', { name: '← Back to Troubleshooting' }).count(), 1);
      await t.page.screenshot({ path: artifactPath('diagnostics-logs.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(t.page), []);
      assert.deepEqual(t.refusals, []);
    } finally {
      await t.close();
    }
  });

  test('a report previewed, copied and sent to support; refusals keep the form', async () => {
    const backOffice = await startBackOfficeStandIn();
    const http = httpPlugin(backOffice, { host: BACK_OFFICE_HOST });
    const t = await openPage('/diagnostics', {
      commands: { get_install_id: INSTALL_ID, ui_logs_tail: [] },
      relay: http,
      prepare: (control) => control('/diagnostics/logs', { entries: [{ age_ms: HOUR, level: 'warn', target: 'ble', message: 'Bond lost on slot 2' }] }),
    });
    try {
      const content = t.page.getByTestId('diagnostics-page');
      await content.getByRole('heading', { level: 1, name: 'Diagnostics' }).waitFor();
      await content.getByTestId('connection-doctor').getByText('A Quillmoor is connected.').waitFor({ timeout: 20_000 });
      const card = content.getByTestId('report-card');
      const fill = async (description, email) => {
        await card.getByRole('textbox', { name: /WHAT HAPPENED\?/ }).fill(description);
        await card.getByRole('textbox', { name: /REPLY EMAIL/ }).fill(email);
      };
      await fill('Keys repeat after sleep.', 'ada@example.com');
      await card.getByRole('button', { name: 'Preview report' }).click();
      const text = await card.getByTestId('report-preview-text').innerText();
      assert.match(text, /^── Quillmoor Corvane problem report ──\n/);
      assert.match(text, /\[service\] WARN ble: Bond lost on slot 2/);
      assert.match(text, /- tallowmere "Tallowmere" serial=BV25010001 firmware=2\.4\.1 transport=usb battery=87%/);
      const fields = await card.getByTestId('report-preview-fields').innerText();
      assert.match(fields, new RegExp(`^install_id: "${INSTALL_ID}"$`, 'm'));
      await content.screenshot({ path: artifactPath('diagnostics-report-preview.png') });

      await card.getByRole('button', { name: 'Copy to clipboard' }).click();
      await card.getByText('Copied to clipboard').waitFor();
      const copied = await t.page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'plugin:clipboard-manager|write_text').map((c) => c.args.text));
      assert.deepEqual(copied, [text]);

      await card.getByRole('button', { name: 'Send to support' }).click();
      await card.getByText('Report sent. Ticket #1042.').waitFor({ timeout: 20_000 });
      await card.getByText('Support replies to ada@example.com, usually within one business day.').waitFor();
      const { reports } = await backOffice.control('GET', '/state');
      const previewed = Object.fromEntries(fields.split('\n').map((l) => [l.slice(0, l.indexOf(':')), JSON.parse(l.slice(l.indexOf(':') + 2))]));
      assert.deepEqual(reports, [{ ...previewed, report_text: text }]);
      await t.page.screenshot({ path: artifactPath('diagnostics-page.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(t.page), []);

      for (const [kind, shown] of [
        ['rate-limited', 'Too many reports from this app recently. Try again later, or copy the report and email it.'],
        ['server-error', 'Sending failed. Nothing was submitted. Copy the report and email it to support.'],
      ]) {
        await t.page.evaluate(() => {
          window.location.hash = '#/troubleshooting/logs';
        });
        await t.page.getByTestId('logs-page').waitFor();
        const form = t.page.getByTestId('report-card');
        await backOffice.control('POST', '/answer', { kind, times: 1 });
        await form.getByRole('textbox', { name: /WHAT HAPPENED\?/ }).fill('Still broken.');
        await form.getByRole('textbox', { name: /REPLY EMAIL/ }).fill('a@b.c');
        await form.getByRole('button', { name: 'Send to support' }).click();
        assert.equal(await form.getByRole('alert').innerText(), shown);
        assert.equal(await form.getByRole('textbox', { name: /WHAT HAPPENED\?/ }).inputValue(), 'Still broken.');
        await t.page.evaluate(() => {
          window.location.hash = '#/troubleshooting';
        });
        await t.page.getByTestId('troubleshooting-page').waitFor();
      }
      assert.equal((await backOffice.control('GET', '/state')).reports.length, 1);
    } finally {
      await t.close();
      await backOffice.close();
    }
  });
});

// The hardware test pages of the built user interface against the service stand-in's simulated
// Tallowmere: the key-switch run, the knob, the keyboard backlight and the two drums. Each page is
// photographed mid-test into the artifacts folder and gets an accessibility check.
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

async function openPage(route, { prepare } = {}) {
  const service = await startServiceStandIn();
  const control = (path, body) => service.control('POST', path, body);
  const state = () => service.control('GET', '/state');
  if (prepare) await prepare(control);
  const context = await browser.newContext({ viewport: { width: 1280, height: 1100 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  const consoleErrors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') consoleErrors.push(m.text());
  });
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux' },
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(home|overview)/.test(window.location.hash), null, { timeout: 20_000 });
  const go = (r) => page.evaluate((to) => (window.location.hash = `#${to}`), r);
  await go(route);
  return {
    page,
    service,
    control,
    state,
    go,
    refusals,
    consoleErrors,
    async close() {
      await context.close();
      await service.close();
    },
  };
}

async function until(read, check, what) {
  const deadline = Date.now() + 15_000;
  let value;
  while (Date.now() < deadline) {
    value = await read();
    if (check(value)) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${what}: last seen ${JSON.stringify(value)}`);
}

async function checkPage(t, shot) {
  await t.page.screenshot({ path: artifactPath(shot), fullPage: true });
  assert.deepEqual(await seriousViolations(t.page), []);
  assert.deepEqual(t.refusals, []);
}

describe('keyswitch test', () => {
  test('pressing every switch ends the run with its dialog and gives typing back', async () => {
    const t = await openPage('/troubleshooting/keyswitch');
    try {
      const content = t.page.getByTestId('keyswitch-test');
      await content.getByRole('heading', { level: 1, name: 'Keyswitch test' }).waitFor();
      await content.getByRole('button', { name: 'Start test' }).click();
      await content.getByTestId('keyswitch-pill').getByText('Listening').waitFor();
      assert.deepEqual((await t.state()).typing_suspended, [D]);
      await t.control('/keyswitch', { device_id: D, switches: [{ row: 3, col: 14 }, { row: 0, col: 0 }, { row: 5, col: 12 }, { row: 2, col: 4 }] });
      await content.getByTestId('keyswitch-progress').getByText('3 / 91 switches registered').waitFor();
      const registered = content.getByRole('region', { name: 'Registered' });
      assert.deepEqual(await registered.getByRole('listitem').allInnerTexts(), ['Timer Start/Stop', 'Escape', await registered.getByRole('listitem').nth(2).innerText()]);
      await checkPage(t, 'hardware-keyswitch.png');

      await t.control('/keyswitch', { device_id: D, switches: 'all' });
      const dialog = t.page.getByRole('dialog', { name: 'Every switch registered' });
      await dialog.getByText('All 91 switches registered. The test is complete and typing is restored.').waitFor();
      await until(t.state, (s) => s.typing_suspended.length === 0, 'typing restored');
      await content.getByTestId('keyswitch-pill').getByText('All registered').waitFor();
      await dialog.getByRole('button', { name: 'Done' }).click();
      await content.getByRole('button', { name: 'Resume test' }).waitFor();
    } finally {
      await t.close();
    }
  });

  test('an end the service does not confirm shows the banner', async () => {
    const t = await openPage('/troubleshooting/keyswitch', {
      prepare: (control) => control('/faults', { method: 'device.keyswitch.unsubscribe', error: { code: -32000, message: 'device busy' } }),
    });
    try {
      const content = t.page.getByTestId('keyswitch-test');
      await content.getByRole('button', { name: 'Start test' }).click();
      await content.getByTestId('keyswitch-pill').getByText('Listening').waitFor();
      await content.getByRole('button', { name: 'Stop test' }).click();
      await content
        .getByRole('alert')
        .getByText('Couldn’t confirm the test ended. If the keyboard isn’t typing, start and stop the test again, or unplug and reconnect it.')
        .waitFor();
    } finally {
      await t.close();
    }
  });
});

describe('knob test', () => {
  test('each input lights its label: a turn by its sense, a click on press only', async () => {
    const t = await openPage('/troubleshooting/knob');
    try {
      const content = t.page.getByTestId('knob-test');
      await content.getByRole('heading', { level: 1, name: 'Knob test' }).waitFor();
      const label = (id) => content.locator(`[data-input="${id}"]`);
      // The feed opens with the page; wait until a tilt comes through.
      await until(async () => {
        await t.control('/aux', { device_id: D, kind: 'joystick-tilt', direction: 'up' });
        return label('tilt-up').getAttribute('data-lit');
      }, (v) => v === 'true', 'tilt up lit');
      await t.control('/aux', { device_id: D, kind: 'joystick-rotate', dir: -2 });
      await t.control('/aux', { device_id: D, kind: 'joystick-click', pressed: false });
      await t.page.locator('[data-input="rotate-ccw"][data-lit="true"]').waitFor();
      assert.equal(await label('rotate-cw').getAttribute('data-lit'), 'false');
      assert.equal(await label('press').getAttribute('data-lit'), 'false');
      await t.control('/aux', { device_id: D, kind: 'joystick-click', pressed: true });
      await t.page.locator('[data-input="press"][data-lit="true"]').waitFor();
      await checkPage(t, 'hardware-knob.png');
      await content.getByRole('button', { name: 'Reset' }).click();
      assert.equal(await content.locator('[data-lit="true"]').count(), 0);
    } finally {
      await t.close();
    }
  });
});

describe('keyboard backlight test', () => {
  test('a refused LED stays unlit on screen and on the board, and leaving turns every LED off', async () => {
    const t = await openPage('/troubleshooting/backlight', {
      prepare: (control) => control('/faults', { method: 'device.led.set', params: { row: 0, col: 1 }, error: { code: -32000, message: 'LED busy' } }),
    });
    try {
      const content = t.page.getByTestId('backlight-test');
      await content.getByTestId('backlight-pill').getByText('Live').waitFor();
      const drawing = content.getByTestId('backlight-drawing');
      await drawing.locator('[data-hit-key="fn-escape"]').click();
      await content.getByTestId('backlight-count').getByText('1 / 88 LEDs on').waitFor();
      await drawing.locator('[data-hit-key="fn-back"]').click();
      await content.getByRole('alert').getByText('Couldn’t light that LED — the device didn’t accept the command.').waitFor();
      assert.equal(await drawing.getAttribute('data-lit'), 'fn-escape');
      assert.deepEqual((await t.state()).tallowmere[D].key_leds, { '0,0': { h: 13, s: 207, v: 179 } });
      await checkPage(t, 'hardware-backlight.png');

      await t.go('/troubleshooting');
      await t.page.getByTestId('troubleshooting-page').waitFor();
      await until(async () => (await t.state()).tallowmere[D].key_leds, (leds) => Object.keys(leds).length === 0, 'every LED off');
      assert.deepEqual((await t.state()).devices.find((d) => d.device_id === D).backlight, { h: 0, s: 0, v: 0 });
    } finally {
      await t.close();
    }
  });
});

describe('drum tests', () => {
  test('timer: live sensors, a jog, a re-home that ends when the motor is idle, and leaving restores the count-down colour', async () => {
    const t = await openPage('/troubleshooting/timer', { prepare: (control) => control('/drum-motor', { device_id: D, rehome_ms: 400 }) });
    try {
      const content = t.page.getByTestId('timer-test');
      await content.getByRole('heading', { level: 1, name: 'Timer test' }).waitFor();
      const motor = content.getByTestId('drum-motor');
      await motor.getByRole('heading', { name: 'Sensor readout live' }).waitFor();
      await motor.getByRole('button', { name: 'Jog +10', exact: true }).click();
      await motor.getByTestId('jog-status').getByText('Jogged +10').waitFor();
      await motor.getByTestId('drum-readouts').getByText('sector 1 · 36°').waitFor();
      assert.match(await motor.getByTestId('drum-readouts').innerText(), /00:10/);
      await motor.getByRole('button', { name: 'Calibrate home position' }).click();
      await motor.getByText('Calibrating… sweeps to zero, then returns').waitFor();
      await motor.getByText('Homed ✓ · drum back at the configured time').waitFor({ timeout: 10_000 });

      const backlight = content.getByTestId('drum-backlight');
      await backlight.getByRole('button', { name: 'Light backlight' }).click();
      await backlight.getByText('Lit', { exact: true }).waitFor();
      assert.deepEqual((await t.state()).tallowmere[D].drum_leds.timer, { h: 13, s: 207, v: 179 });
      await t.control('/aux', { device_id: D, kind: 'timer-reset' });
      await content.getByTestId('drum-buttons').locator('[data-kind="timer-reset"][data-detected="true"]').waitFor();
      await checkPage(t, 'hardware-timer.png');

      const countdown = (await t.state()).tallowmere[D].palette.countdown;
      await t.service.control('DELETE', '/calls');
      await t.go('/troubleshooting');
      const calls = await until(
        async () => (await t.service.control('GET', '/calls')).calls.filter((c) => c.method === 'device.drumColors.set'),
        (c) => c.length > 0,
        'palette restored',
      );
      assert.deepEqual(calls.map((c) => c.params), [{ device_id: D, state: 'count-down', color: countdown }]);
    } finally {
      await t.close();
    }
  });

  test('wordometer: no re-home and no polling, but it jogs and reads its button', async () => {
    const t = await openPage('/troubleshooting/wordometer');
    try {
      const content = t.page.getByTestId('wordometer-test');
      await content.getByRole('heading', { level: 1, name: 'Wordometer test' }).waitFor();
      const motor = content.getByTestId('drum-motor');
      await motor.getByText('Mechanical — no homing').waitFor();
      assert.equal(await content.getByRole('button', { name: 'Calibrate home position' }).count(), 0);
      await motor.getByRole('button', { name: 'Jog +1', exact: true }).click();
      await motor.getByTestId('jog-status').getByText('Jogged +1').waitFor();
      assert.deepEqual((await t.state()).drum_motors[D].offsets, { timer: 0, wordometer: 1 });
      await t.control('/aux', { device_id: D, kind: 'wordometer-toggle' });
      await content.getByTestId('drum-buttons').getByText('Detected').waitFor();
      await checkPage(t, 'hardware-wordometer.png');
      const { calls } = await t.service.control('GET', '/calls');
      assert.equal(calls.filter((c) => c.method === 'device.drumMotor.health' || c.method === 'device.drumMotor.encoder').length, 0);
    } finally {
      await t.close();
    }
  });
});

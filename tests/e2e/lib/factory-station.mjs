// The factory station over the service stand-in, as its browser tests meet it: a build that carries
// the station, the stand-in's unit, its knob and power inputs, and the steps every run starts with.
import assert from 'node:assert/strict';
import { artifactPath, seriousViolations } from './browser.mjs';
import { installScriptedBridge, startServiceStandIn } from './ui-fixture.mjs';

export const FACTORY_BUILD = {
  'plugin:app|version': '1.0.1',
  get_onboarding_complete: true,
  host_os: 'linux',
  internal_build: true,
  bench_power_enabled: false,
  factory_mode_enabled: true,
};
export const UNIT = 'tallowmere-sim-1';
export const SERIAL = 'BV25010001';
/** The stand-in's unit with the motor firmware the station expects: every check of the scan passes. */
export const HEALTHY = { motor_firmware_version: '2.4.1' };
/** The knob's turns, tilts and press, and the power button, as the unit reports them. */
export const KNOB_EVENTS = [
  { kind: 'joystick-rotate', dir: 1 },
  { kind: 'joystick-rotate', dir: -1 },
  ...['up', 'down', 'left', 'right'].map((direction) => ({ kind: 'joystick-tilt', direction })),
  { kind: 'joystick-click', pressed: true },
  { kind: 'power-button' },
];

export const enabled = (page, name) =>
  page.waitForFunction((label) => [...document.querySelectorAll('button')].some((b) => b.textContent === label && !b.disabled), name);

/** No serious accessibility violations, and a screenshot for the artifacts. */
export async function check(page, name) {
  assert.deepEqual(await seriousViolations(page), []);
  await page.screenshot({ path: artifactPath(name), fullPage: true });
}

/** The station page over a fresh stand-in whose unit has the changes given, once `setUp` has set it; `commands` adds host answers. */
export async function openStation({ browser, site, t, unit = HEALTHY, setUp = async () => {}, commands = {} }) {
  const service = await startServiceStandIn();
  await service.control('POST', '/devices/update', { device_id: UNIT, changes: unit });
  await setUp(service);
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  t.after(async () => {
    await context.close();
    await service.close();
  });
  const page = await context.newPage();
  await installScriptedBridge(page, { wsUrl: service.url, commands: { ...FACTORY_BUILD, ...commands } });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 20_000 });
  await page.evaluate(() => (window.location.hash = '#/factory'));
  await page.getByRole('heading', { name: 'Factory Mode' }).waitFor();
  return { page, service };
}

/** Scans the unit's serial as typed in lower case and starts once the check lets Start through. */
export async function scanAndStart(page) {
  await page.getByLabel('Serial').fill(SERIAL.toLowerCase());
  await page.getByRole('list', { name: 'Unit check' }).getByText(`${SERIAL} = scan`).waitFor();
  await enabled(page, 'Start');
  await page.getByRole('button', { name: 'Start' }).click();
}

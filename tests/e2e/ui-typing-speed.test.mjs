// Typing speed in the built user interface: the page and the widget window against the service
// stand-in typing bursts, with the page clocks paused so every reading is taken at a known time;
// the widget's service lines with a scripted service. Screenshots go to the artifacts folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { handshakeAnswer, installScriptedBridge, startScriptedService, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

const D = 'tallowmere-sim-1';
const COMMANDS = { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux' };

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

async function setWidgetPreference(service, widget) {
  const { preferences } = await service.control('GET', '/state');
  const value = preferences.value ?? preferences;
  await service.control('POST', '/documents/preferences', { value: { ...value, typing_speed: { ...value.typing_speed, widget } } });
}

/** A window of the program: the main window at a route, or the widget window. */
async function openWindow(wsUrl, { widget = false, colorScheme = 'light', route = '/typing-speed', clock = true } = {}) {
  const viewport = widget ? { width: 268, height: 244 } : { width: 1280, height: 1000 };
  const context = await browser.newContext({ colorScheme, viewport });
  const page = await context.newPage();
  if (clock) await page.clock.install();
  await installScriptedBridge(page, { wsUrl, commands: COMMANDS, windowLabel: widget ? 'typing-speed-widget' : 'main' });
  if (widget) {
    await page.goto(`${site.origin}/widget/typing-speed?outline`);
  } else {
    await page.goto(`${site.origin}/`);
    await page.waitForFunction(() => window.location.hash !== '' && window.location.hash !== '#/', null, { timeout: 20_000 });
    await page.evaluate((r) => (window.location.hash = `#${r}`), route);
  }
  return { page, context };
}

/** Stops the page's clock (timers and frames run only when the test says). */
async function pause(page) {
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 1000);
}

const content = (page) => page.getByTestId('typing-speed-page');

/** Waits until the stand-in holds `count` key-press subscriptions (one per window that follows). */
async function untilSubscribed(service, count, timeout = 20_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const { sessions } = await service.control('GET', '/state');
    const held = sessions.flatMap((s) => s.subscriptions).filter((x) => x.topic === 'device.keyPresses.event').length;
    if (held === count) return;
    if (Date.now() > end) throw new Error(`${held} key-press subscriptions, not ${count}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Waits in real time (the page's clock stays where it is) until the text of the test id matches.
 * Locator waits poll on the page's animation frames, which a paused clock holds back.
 */
async function untilText(page, testId, pattern, timeout = 10_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const text = await page.evaluate((id) => document.querySelector(`[data-testid="${id}"]`)?.textContent ?? null, testId);
    if (text !== null && pattern.test(text)) return text;
    if (Date.now() > end) throw new Error(`"${testId}" reads ${JSON.stringify(text)}, not ${pattern}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

describe('typing speed', () => {
  test('60 presses 100 ms apart: "12 words this session" on the page, "Live" then "Idle" in the widget', async () => {
    const service = await startServiceStandIn();
    await setWidgetPreference(service, true);
    const main = await openWindow(service.url);
    const widget = await openWindow(service.url, { widget: true });
    try {
      const page = content(main.page);
      await page.getByText('Tallowmere · nothing typed yet this session', { exact: false }).waitFor({ timeout: 20_000 });
      await page.getByText('now · 0 words this session').waitFor();
      await widget.page.getByRole('img', { name: '0 words per minute' }).waitFor({ timeout: 20_000 });
      await untilSubscribed(service, 2);
      await pause(main.page);
      await pause(widget.page);

      const { delivered } = await service.control('POST', '/devices/typing', { device_id: D, stream: 'device.keyPresses', presses: 60, interval_ms: 100 });
      // One subscription per window: the page's views share theirs.
      assert.equal(delivered, 120);
      await main.page.clock.runFor(200);
      await untilText(main.page, 'typing-speed-line', /· 12 words this session$/);
      await widget.page.clock.runFor(200);
      await untilText(widget.page, 'widget-status', /^Live$/);
      assert.equal(await widget.page.getByTestId('widget-wpm').getAttribute('data-subdued'), 'false');

      // The needle swings up over the next second and a half.
      await main.page.clock.runFor(1500);
      await widget.page.clock.runFor(1200);
      await untilText(widget.page, 'widget-status', /^Idle$/);
      assert.equal(await page.locator('[data-lamp]').getAttribute('data-lamp'), 'off');
      // Screenshots and the accessibility check wait on timers of their own.
      await main.page.clock.resume();
      await widget.page.clock.resume();
      await main.page.screenshot({ path: artifactPath('ui-typing-speed-light.png'), fullPage: true });
      await widget.page.screenshot({ path: artifactPath('ui-typing-speed-widget.png') });
      assert.deepEqual(await seriousViolations(main.page), []);
      assert.deepEqual(await seriousViolations(widget.page), []);
      // The rail's panel, under the Tallowmere's card on the device's own pages, keeps the session.
      await main.page.evaluate(() => (window.location.hash = '#/overview'));
      const teaser = main.page.getByTestId('typing-speed-rail-panel');
      await teaser.getByText('Idle', { exact: true }).waitFor();
      await teaser.screenshot({ path: artifactPath('ui-typing-speed-teaser.png') });

      const state = await service.control('GET', '/state');
      const topics = state.sessions.flatMap((s) => s.subscriptions.map((x) => x.topic));
      assert.equal(topics.filter((t) => t === 'device.keyPresses.event').length, 2);
    } finally {
      await widget.context.close();
      await main.context.close();
      await service.close();
    }
  });

  test('the page in the dark theme while typing, with the wordometer on the odometer', async () => {
    const service = await startServiceStandIn();
    const main = await openWindow(service.url, { colorScheme: 'dark' });
    try {
      const page = content(main.page);
      // The odometer counts as the overview's wordometer does: the words seen since the page opened.
      await page.getByTestId('dial-odometer').filter({ hasText: '00,000,000' }).waitFor({ timeout: 20_000 });
      await service.control('POST', '/wordometer/words', { device_id: D, count: 12_345 });
      await page.getByTestId('dial-odometer').filter({ hasText: '00,012,345' }).waitFor();
      await untilSubscribed(service, 1);
      await pause(main.page);
      await service.control('POST', '/devices/typing', { device_id: D, stream: 'device.keyPresses', presses: 40, interval_ms: 50 });
      await main.page.clock.runFor(400);
      await untilText(main.page, 'typing-speed-line', /· 8 words this session$/);
      assert.equal(await page.locator('[data-lamp]').getAttribute('data-lamp'), 'on');
      await main.page.clock.resume();
      await main.page.screenshot({ path: artifactPath('ui-typing-speed-dark.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(main.page), []);
    } finally {
      await main.context.close();
      await service.close();
    }
  });

  test('a Tallowmere with neither stream: "Needs newer firmware" and "—" in the widget', async () => {
    const service = await startServiceStandIn({ device: false });
    await service.control('POST', '/devices/attach', { device: { capability_names: [], firmware_capabilities: [] } });
    await setWidgetPreference(service, true);
    const widget = await openWindow(service.url, { widget: true, clock: false });
    try {
      await widget.page.getByTestId('widget-status').filter({ hasText: 'Needs newer firmware' }).waitFor({ timeout: 20_000 });
      assert.equal(await widget.page.getByTestId('widget-wpm').textContent(), '—');
      await widget.page.getByRole('img', { name: 'Typing speed needs newer firmware' }).waitFor();
    } finally {
      await widget.context.close();
      await service.close();
    }
  });

  test('closing the widget turns the preference off, starts no drag, and leaves no key-press subscription', async () => {
    const service = await startServiceStandIn();
    await setWidgetPreference(service, true);
    const widget = await openWindow(service.url, { widget: true, clock: false });
    try {
      const { page } = widget;
      await page.getByRole('img', { name: '0 words per minute' }).waitFor({ timeout: 20_000 });
      const subscribed = async () =>
        (await service.control('GET', '/state')).sessions.flatMap((s) => s.subscriptions.map((x) => x.topic)).includes('device.keyPresses.event');
      assert.equal(await subscribed(), true);
      const drags = () => page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'plugin:window|start_dragging').length);
      await page.getByTestId('widget-drag-region').dispatchEvent('mousedown', { button: 0 });
      assert.equal(await drags(), 1);
      await page.getByRole('button', { name: 'Hide typing speed widget' }).click();
      for (let i = 0; i < 400 && (await service.control('GET', '/state')).preferences.value?.typing_speed?.widget !== false; i++) await new Promise((r) => setTimeout(r, 50));
      assert.equal((await service.control('GET', '/state')).preferences.value.typing_speed.widget, false);
      assert.equal(await drags(), 1);
      for (let i = 0; i < 400 && (await subscribed()); i++) await new Promise((r) => setTimeout(r, 50));
      assert.equal(await subscribed(), false);
    } finally {
      await widget.context.close();
      await service.close();
    }
  });

  test('with a scripted service: "Connecting…" before a connection, "Different build" for another build', async () => {
    const none = await openWindow(null, { widget: true, clock: false });
    try {
      await none.page.getByTestId('widget-status').filter({ hasText: 'Connecting…' }).waitFor({ timeout: 20_000 });
    } finally {
      await none.context.close();
    }
    const scripted = await startScriptedService({
      'system.handshake': handshakeAnswer({ build_id: 'feed123' }),
      'devices.list': { devices: [] },
    });
    const other = await openWindow(scripted.url, { widget: true, clock: false });
    try {
      await other.page.getByTestId('widget-status').filter({ hasText: 'Different build' }).waitFor({ timeout: 20_000 });
    } finally {
      await other.context.close();
      await scripted.close();
    }
  });
});

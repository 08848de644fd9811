#!/usr/bin/env node
// The debug page's frame stream in Chromium against its floor in the same run: 5,000 frames sent
// at 1,000 a second over the page's service connection with an endpoint filter set, against the
// same frames received on a plain WebSocket and appended to a plain list with the same filter.
// The figure is main-thread task time while the frames arrive. Limit: at most 3x the floor's.
// Usage: node bench/debug-frames.mjs   (exits 1 when the figure is over its limit)
import { launchBrowser, taskSeconds } from '../tests/e2e/lib/browser.mjs';
import { SERVICE_TOKEN, handshakeAnswer, installScriptedBridge, startScriptedService, startStaticServer } from '../tests/e2e/lib/ui-fixture.mjs';

const FRAMES = 5000;
const PER_MS = 1;
const LIMIT = 3;

const frameOf = (n) => ({
  timestamp_ms: Date.now(),
  direction: n % 2 ? 'in' : 'out',
  address: n % 3 ? 'primary' : 'motor',
  endpoint: n % 4 ? 'set_led' : 'status',
  trace: (n >> 1).toString(16).padStart(32, '0'),
  payload_json: { index: n % 88, on: true, color: [n % 256, 0, 0], brightness: 0.5 },
  hex: '02' + Buffer.from(`{"index":${n % 88}}`).toString('hex'),
  tap_order: n + 1,
});

/** Sends every frame at the pace, as the service's notifications; resolves after the last. */
function feed(service) {
  return new Promise((resolve) => {
    let n = 0;
    const timer = setInterval(() => {
      for (let i = 0; i < PER_MS && n < FRAMES; i++, n++) service.notify('debug.frames.event', frameOf(n), 'sub-1');
      if (n >= FRAMES) {
        clearInterval(timer);
        resolve();
      }
    }, 1);
  });
}

const site = await startStaticServer();
const browser = await launchBrowser();
const service = await startScriptedService({
  'system.handshake': handshakeAnswer(),
  'devices.list': { devices: [] },
  'debug.frames.subscribe': { subscription_id: 'sub-1' },
  'debug.endpoints.list': { endpoints: [] },
});
let panel;
let floor;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await installScriptedBridge(page, { wsUrl: service.url, commands: { 'plugin:app|version': '1.0.1', internal_build: true, factory_mode_enabled: false, get_onboarding_complete: true, host_os: 'linux' } });
  await page.goto(`${site.origin}/`);
  // The first screen is chosen once the devices are known; the debug page is opened after that.
  await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 30000 });
  await page.evaluate(() => (window.location.hash = '#/debug'));
  await page.getByLabel('Filter by endpoint substring').fill('led');
  await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'factory_mode_enabled'));
  await new Promise((r) => setTimeout(r, 1000));

  let before = await taskSeconds(cdp);
  await feed(service);
  // The newest 1,000 are kept; three in four name "set_led".
  await page.getByText('750 of 1000 frames').waitFor({ timeout: 60000 });
  panel = (await taskSeconds(cdp)) - before;

  // The floor: the same frames on a plain socket, each that passes shown as a list item, with the
  // panel gone (its page left, so the page's own connection only drops the frames).
  await page.evaluate(() => (window.location.hash = '#/no-such-page'));
  await page.getByRole('heading', { name: 'Debug' }).waitFor({ state: 'detached' });
  await page.evaluate(
    ({ url, token }) =>
      new Promise((resolve) => {
        const list = document.createElement('ol');
        document.body.append(list);
        window.__floorCount = 0;
        const socket = new WebSocket(`${url}?token=${encodeURIComponent(token)}`);
        socket.onmessage = (event) => {
          const message = JSON.parse(event.data);
          if (message.method !== 'debug.frames.event' || !message.params.endpoint.includes('led')) return;
          const item = document.createElement('li');
          item.textContent = `${message.params.direction} ${message.params.address} ${message.params.endpoint} ${JSON.stringify(message.params.payload_json)}`;
          list.append(item);
          window.__floorCount++;
        };
        socket.onopen = () => resolve();
      }),
    { url: service.url, token: SERVICE_TOKEN },
  );
  before = await taskSeconds(cdp);
  await feed(service);
  await page.waitForFunction((n) => window.__floorCount >= n, FRAMES * 0.75, { timeout: 60000 });
  floor = (await taskSeconds(cdp)) - before;
} finally {
  await browser.close();
  await service.close();
  await site.close();
}

const ratio = panel / Math.max(floor, 1e-3);
console.log(`debug panel        ${(panel * 1000).toFixed(0)} ms of main-thread tasks for ${FRAMES} frames at ${PER_MS * 1000}/s`);
console.log(`floor (plain list) ${(floor * 1000).toFixed(0)} ms`);
const ok = ratio <= LIMIT;
console.log(`ratio ${ratio.toFixed(2)}x (limit ${LIMIT}x) ${ok ? 'ok' : 'OVER'}`);
process.exit(ok ? 0 : 1);

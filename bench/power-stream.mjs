#!/usr/bin/env node
// The bench power page's live stream in Chromium against its floor in the same run: two meters
// at 1,000 points a second each over the page's service connection, gathered in the page's
// buffers, copied to the view every 100 ms and drawn in its three charts, against the same
// notifications received on a plain WebSocket into plain column arrays (newest 3,600) handed to
// three bare uPlot charts of the same sizes with setData every 100 ms.
// The figure is main-thread task time over 6 s once the buffers are full. Limit: at most 1.5x.
// Usage: node bench/power-stream.mjs   (exits 1 when the figure is over its limit)
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { launchBrowser, taskSeconds } from '../tests/e2e/lib/browser.mjs';
import { SERVICE_TOKEN, handshakeAnswer, installScriptedBridge, startScriptedService, startStaticServer } from '../tests/e2e/lib/ui-fixture.mjs';

const require = createRequire(import.meta.url);
const uplotSource = readFileSync(require.resolve('uplot/dist/uPlot.iife.min.js'), 'utf8');

const POINTS_PER_S = 1000;
const BATCH_MS = 10;
const FILL_MS = 4000;
const TIMED_MS = 6000;
const BUFFER = 3600;
const LIMIT = 1.5;
const METERS = [
  { serial: 'JS220-000415', model: 'js220', role: 'battery-rail', open: true },
  { serial: '/dev/joulescope/js110/002187', model: 'js110', role: 'usb-rail', open: true },
];
const STATS = { sampleCount: 1, avgPowerMw: 42, minPowerMw: 30, maxPowerMw: 60, stddevPowerMw: 4, avgVoltageV: 3.8, avgCurrentA: 0.011, chargeMah: 0.01, energyMwh: 0.04, durationMs: 1 };

const pointAt = (n, base) => {
  const wave = Math.sin(n / 50) * 5 + ((n * 7919) % 13) / 4;
  const mean = base + wave;
  return { tMs: n, pMeanMw: mean, pMinMw: mean - 2, pMaxMw: mean + 3, vMeanV: 3.8 + wave / 1000, iMeanA: mean / 3800 };
};

/** Streams both meters at the pace from point `from` for `ms`, as the service's notifications. */
function feed(service, from, ms) {
  return new Promise((resolve) => {
    const started = Date.now();
    let sent = from;
    const timer = setInterval(() => {
      const due = from + Math.min(ms, Date.now() - started) * (POINTS_PER_S / 1000);
      if (due > sent) {
        METERS.forEach((m, k) => {
          const points = [];
          for (let n = sent; n < due; n++) points.push(pointAt(n, 40 + k * 80));
          service.notify('power.stream', { serial: m.serial, points, stats: { ...STATS, sampleCount: due } });
        });
        sent = Math.ceil(due);
      }
      if (Date.now() - started >= ms) {
        clearInterval(timer);
        resolve(sent);
      }
    }, BATCH_MS);
  });
}

const site = await startStaticServer();
const browser = await launchBrowser();
const service = await startScriptedService({
  'system.handshake': handshakeAnswer(),
  'devices.list': { devices: [] },
  'power.instruments.list': { instruments: METERS },
  'power.session.list': { sessions: [] },
});
let pageTime;
let floorTime;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: true, bench_power_enabled: true, get_onboarding_complete: true, host_os: 'linux' },
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(overview|home|device-live)/.test(window.location.hash), null, { timeout: 30000 });
  await page.evaluate(() => (window.location.hash = '#/power'));
  await page.getByRole('heading', { name: 'Instruments' }).waitFor({ timeout: 30000 });
  await new Promise((r) => setTimeout(r, 1000));

  let next = await feed(service, 0, FILL_MS);
  await page.waitForFunction(() => Number(document.querySelector('[data-testid="chart-power"]')?.dataset.points) > 0, null, { timeout: 30000 });
  let before = await taskSeconds(cdp);
  next = await feed(service, next, TIMED_MS);
  pageTime = (await taskSeconds(cdp)) - before;
  const shown = await page.evaluate(() => Number(document.querySelector('[data-testid="chart-power"]')?.dataset.points));
  if (shown !== BUFFER) throw new Error(`the page shows ${shown} points, not ${BUFFER}`);
  const widths = await page.evaluate(() => [...document.querySelectorAll('.pw-chart > div')].map((d) => d.clientWidth));

  // The floor, with the page left so its own connection only drops the notifications.
  await page.evaluate(() => (window.location.hash = '#/no-such-page'));
  await page.getByRole('heading', { name: 'Instruments' }).waitFor({ state: 'detached' });
  await page.evaluate(`${uplotSource};window.__uPlot = uPlot;`);
  await page.evaluate(
    ({ url, token, widths, cap }) =>
      new Promise((resolve) => {
        const series = (label) => ({ label, stroke: '#b4532a', points: { show: false } });
        const charts = [
          { height: 260, cols: ['pMeanMw', 'pMinMw', 'pMaxMw'], bands: [{ series: [3, 2], fill: 'rgba(180, 83, 42, 0.1)' }] },
          { height: 160, cols: ['vMeanV'], bands: [] },
          { height: 160, cols: ['iMeanA'], bands: [] },
        ].map((c, k) => {
          const el = document.createElement('div');
          document.body.append(el);
          const opts = { width: widths[k] ?? 960, height: c.height, legend: { show: false }, scales: { x: { time: false } }, bands: c.bands, series: [{}, ...c.cols.map(series)] };
          return { plot: new window.__uPlot(opts, [[], ...c.cols.map(() => [])], el), cols: c.cols };
        });
        const keys = ['tMs', 'pMeanMw', 'pMinMw', 'pMaxMw', 'vMeanV', 'iMeanA'];
        const buffers = new Map();
        let first = null;
        let changed = false;
        const socket = new WebSocket(`${url}?token=${encodeURIComponent(token)}`);
        socket.onmessage = (event) => {
          const message = JSON.parse(event.data);
          if (message.method !== 'power.stream') return;
          const { serial, points } = message.params;
          first ??= serial;
          let b = buffers.get(serial);
          if (!b) buffers.set(serial, (b = Object.fromEntries(keys.map((k) => [k, []]))));
          for (const p of points) for (const k of keys) b[k].push(k === 'tMs' ? p.tMs / 1000 : k === 'iMeanA' ? p.iMeanA * 1000 : p[k]);
          const excess = b.tMs.length - cap;
          if (excess > 0) for (const k of keys) b[k].splice(0, excess);
          window.__floorShown = b.tMs.length;
          changed = true;
        };
        setInterval(() => {
          const b = first && buffers.get(first);
          if (!changed || !b) return;
          changed = false;
          for (const c of charts) c.plot.setData([b.tMs, ...c.cols.map((k) => b[k])]);
        }, 100);
        socket.onopen = () => resolve();
      }),
    { url: service.url, token: SERVICE_TOKEN, widths, cap: BUFFER },
  );
  next = await feed(service, next, FILL_MS);
  before = await taskSeconds(cdp);
  await feed(service, next, TIMED_MS);
  floorTime = (await taskSeconds(cdp)) - before;
  const floorShown = await page.evaluate(() => window.__floorShown);
  if (floorShown !== BUFFER) throw new Error(`the floor holds ${floorShown} points, not ${BUFFER}`);
} finally {
  await browser.close();
  await service.close();
  await site.close();
}

const ratio = pageTime / Math.max(floorTime, 1e-3);
console.log(`power page        ${(pageTime * 1000).toFixed(0)} ms of main-thread tasks over ${TIMED_MS / 1000} s of two meters at ${POINTS_PER_S}/s`);
console.log(`floor (bare uPlot) ${(floorTime * 1000).toFixed(0)} ms`);
const ok = ratio <= LIMIT;
console.log(`ratio ${ratio.toFixed(2)}x (limit ${LIMIT}x) ${ok ? 'ok' : 'OVER'}`);
process.exit(ok ? 0 : 1);

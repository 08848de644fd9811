#!/usr/bin/env node
// Figures of the drafts pages in Chromium against the service stand-in, each beside its floor in
// the same run:
// - 10,000 drafts in pages of 100, loaded and listed, against the same 100 calls by a bare
//   WebSocket client in the same browser (limit 2x);
// - scrolling that list end to end: p95 frame time against a plain page of 10,000 static rows
//   (limit 2x; frames per second reported);
// - a multi-byte draft streamed in 4 KiB chunks: main-thread time per byte (Chromium's task time)
//   at 1 MiB against the same at 64 KiB (limit 1.5x), and against a bare client appending the same
//   events to a plain element (reported).
// Usage: node bench/drafts.mjs   (exits 1 when a figure is over its limit)
import { launchBrowser, taskSeconds } from '../tests/e2e/lib/browser.mjs';
import { installScriptedBridge, SERVICE_TOKEN, startServiceStandIn, startStaticServer } from '../tests/e2e/lib/ui-fixture.mjs';

const M = 'marrowin-sim-1';
const COUNT = 10_000;
const PAGE = 100;

const site = await startStaticServer();
const browser = await launchBrowser();
const service = await startServiceStandIn({ device: false, args: ['--writing-device', 'marrowin'] });
const control = (route, body) => service.control('POST', route, body);
let over = false;
const row = (name, figure, floor, unit, limit) => {
  const ratio = figure / floor;
  const ok = limit === null || ratio <= limit;
  over ||= !ok;
  const limitText = limit === null ? 'reported' : `limit ${limit}x ${ok ? 'ok' : 'OVER'}`;
  console.log(`${name.padEnd(34)} ${figure.toFixed(3).padStart(10)} ${unit} vs ${floor.toFixed(3).padStart(10)} ${unit}  ${ratio.toFixed(2)}x (${limitText})`);
};

/** The bare client: plain WebSocket calls from a blank page of the same origin. */
async function bareClient(context) {
  const page = await context.newPage();
  await page.goto(`${site.origin}/favicon.ico`).catch(() => {});
  await page.evaluate(
    ({ url, token }) =>
      new Promise((resolve, reject) => {
        const ws = new WebSocket(`${url}?token=${encodeURIComponent(token)}`);
        let id = 0;
        const waiting = new Map();
        const listeners = [];
        ws.onmessage = (m) => {
          const msg = JSON.parse(m.data);
          if (msg.id !== undefined) waiting.get(msg.id)?.(msg);
          else for (const l of listeners) l(msg);
        };
        ws.onopen = () => {
          window.bare = {
            call: (method, params) =>
              new Promise((done) => {
                const n = ++id;
                waiting.set(n, done);
                ws.send(JSON.stringify({ jsonrpc: '2.0', id: n, method, params }));
              }),
            onEvent: (l) => listeners.push(l),
          };
          resolve();
        };
        ws.onerror = reject;
      }),
    { url: service.url, token: SERVICE_TOKEN },
  );
  return page;
}

try {
  await control('/drafts/seed', { device_id: M, count: COUNT, size: 120 });
  await control('/drafts/script', { device_id: M, page_size: PAGE, chunk_bytes: 4096, pace_ms: 0, stream_threshold: 16 * 1024 });
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });

  // The floor of the list: 100 page calls in a row.
  const bare = await bareClient(context);
  const floorMs = await bare.evaluate(async ({ device, pages }) => {
    const started = performance.now();
    let offset;
    for (let i = 0; i < pages; i++) {
      const answer = await window.bare.call('device.drafts.list', { device_id: device, ...(offset === undefined ? {} : { offset }) });
      offset = answer.result.next_offset;
    }
    return performance.now() - started;
  }, { device: M, pages: COUNT / PAGE });

  const page = await context.newPage();
  await installScriptedBridge(page, { wsUrl: service.url, commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux' } });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => /^#\/(home|device-live|overview)/.test(window.location.hash), null, { timeout: 20_000 });
  await page.evaluate((id) => (window.location.hash = `#/device-live/${id}`), M);
  await page.getByTestId('connected-device-page').waitFor({ timeout: 20_000 });
  const listMs = await page.evaluate(async (id) => {
    const started = performance.now();
    window.location.hash = `#/device-live/${id}/drafts`;
    for (;;) {
      await new Promise((r) => requestAnimationFrame(r));
      const count = document.querySelector('[data-testid="drafts-count"]')?.textContent ?? '';
      if (count.startsWith('10,000 drafts') || count.startsWith('10000 drafts')) return performance.now() - started;
      const all = [...document.querySelectorAll('.qm-drafts-month')].find((b) => b.textContent === 'All');
      if (all && all.getAttribute('data-chosen') !== 'true' && !document.querySelector('[role="status"]')) all.click();
      if (performance.now() - started > 120_000) throw new Error('the list did not arrive');
    }
  }, M);
  row('10,000 drafts loaded and listed', listMs, floorMs, 'ms', 2);

  // Scrolling the list end to end, against plain static rows.
  const scroll = (on, selector) =>
    on.evaluate(async (sel) => {
      const box = document.querySelector(sel);
      const frames = [];
      let last = performance.now();
      while (box.scrollTop + box.clientHeight < box.scrollHeight - 1) {
        box.scrollTop += 400;
        await new Promise((r) => requestAnimationFrame(r));
        const now = performance.now();
        frames.push(now - last);
        last = now;
      }
      frames.sort((a, b) => a - b);
      const total = frames.reduce((a, b) => a + b, 0);
      return { p95: frames[Math.floor(frames.length * 0.95)], fps: (frames.length * 1000) / total };
    }, selector);
  const listScroll = await scroll(page, '[data-testid="drafts-rows"]');
  const plain = await context.newPage();
  await plain.setContent(
    `<div id="box" style="height:560px;overflow-y:auto">${Array.from({ length: COUNT }, (_, i) => `<div style="height:44px;display:flex;gap:8px;align-items:center"><input type="checkbox"><span>Draft ${i + 1}</span><span>A</span><span>Synced</span><span>Dec 3, 9:41 AM</span></div>`).join('')}</div>`,
  );
  const plainScroll = await scroll(plain, '#box');
  row('scroll p95 frame', listScroll.p95, plainScroll.p95, 'ms', 2);
  console.log(`${''.padEnd(34)} ${listScroll.fps.toFixed(1)} fps vs ${plainScroll.fps.toFixed(1)} fps`);

  // A multi-byte draft in 4 KiB chunks at two sizes: task time per byte in the reader.
  const multiByte = (bytes) => {
    const unit = 'Žluťoučký kůň 🦊 úpěl ďábelské ódy.\n';
    const n = Math.ceil(bytes / Buffer.byteLength(unit));
    return unit.repeat(n);
  };
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  const perByte = {};
  for (const [name, bytes] of [['64k', 64 * 1024], ['1m', 1024 * 1024]]) {
    const body = multiByte(bytes);
    await control('/drafts/add', { device_id: M, draft: { slug: `bench-${name}`, title: `Bench ${name}`, body } });
    await page.evaluate((id) => (window.location.hash = `#/device-live/${id}`), M);
    await page.getByTestId('connected-device-page').waitFor();
    const before = await taskSeconds(cdp);
    await page.evaluate(({ id, slug }) => (window.location.hash = `#/device-live/${id}/drafts/${slug}`), { id: M, slug: `bench-${name}` });
    await page.getByTestId('draft-text').waitFor({ timeout: 120_000 });
    const after = await taskSeconds(cdp);
    perByte[name] = ((after - before) * 1e9) / Buffer.byteLength(body);

    const bareCdp = await context.newCDPSession(bare);
    await bareCdp.send('Performance.enable', { timeDomain: 'threadTicks' });
    const bareBefore = await taskSeconds(bareCdp);
    await bare.evaluate(
      async ({ device, slug }) => {
        const el = document.body.appendChild(document.createElement('div'));
        el.style.whiteSpace = 'pre-wrap';
        window.bare.onEvent((msg) => {
          if (msg.method === 'device.drafts.progress.event' && msg.params.slug === slug) el.append(msg.params.text);
        });
        await window.bare.call('device.drafts.progress.subscribe', { device_id: device });
        await window.bare.call('device.drafts.get', { device_id: device, slug });
        await new Promise((r) => requestAnimationFrame(r));
      },
      { device: M, slug: `bench-${name}` },
    );
    perByte[`bare-${name}`] = ((await taskSeconds(bareCdp)) - bareBefore) * 1e9 / Buffer.byteLength(body);
    await bareCdp.detach();
  }
  row('task time per byte, 1 MiB vs 64 KiB', perByte['1m'], perByte['64k'], 'ns', 1.5);
  row('task time per byte vs bare, 1 MiB', perByte['1m'], perByte['bare-1m'], 'ns', null);
  row('task time per byte vs bare, 64 KiB', perByte['64k'], perByte['bare-64k'], 'ns', null);
  await context.close();
} finally {
  await browser.close();
  await site.close();
  await service.close();
}
process.exit(over ? 1 : 0);

// The page's daemon client in Chromium against the service stand-in: a small page bundled from
// the daemon layer, a scripted host bridge that answers `daemon_ws_endpoint` with the stand-in's
// current address and token, and the stand-in driven through its control channel.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { launchBrowser } from './lib/browser.mjs';
import { CSP, SERVICE_TOKEN, startServiceStandIn } from './lib/ui-fixture.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const daemonLayer = path.resolve(here, '../../apps/corvane-ui/web/src/daemon/index.ts');

const PAGE_SCRIPT = `
import { apis, listenTrayActions, onDaemonStatus, recentCallFailures, startDaemonClient } from ${JSON.stringify(daemonLayer)};
const shown = document.getElementById('status');
window.__statuses = [];
window.__events = [];
window.__failures = () => recentCallFailures();
onDaemonStatus((s) => {
  window.__statuses.push(s);
  shown.textContent = s.kind === 'disconnected' ? 'disconnected: ' + s.reason : s.kind;
});
apis.devices.subscribe((event) => window.__events.push(event));
listenTrayActions();
startDaemonClient();
`;

async function bundlePage() {
  const root = mkdtempSync(path.join(tmpdir(), 'corvane-daemon-page-'));
  writeFileSync(path.join(root, 'index.html'), '<!doctype html><meta charset="utf-8"><title>daemon</title><pre id="status"></pre><script type="module" src="./main.ts"></script>');
  writeFileSync(path.join(root, 'main.ts'), PAGE_SCRIPT);
  // The layer's build settings, as the app's own build defines them.
  const define = { __CORVANE_VERSION__: JSON.stringify('1.0.1') };
  await build({ root, configFile: false, logLevel: 'warn', define, build: { outDir: path.join(root, 'dist'), emptyOutDir: true } });
  return root;
}

async function serve(dir) {
  const server = createServer((req, res) => {
    const file = path.join(dir, path.normalize(new URL(req.url, 'http://x').pathname));
    const target = file.startsWith(dir) && existsSync(file) && !file.endsWith(path.sep) ? file : path.join(dir, 'index.html');
    const type = target.endsWith('.js') ? 'text/javascript' : 'text/html; charset=utf-8';
    res.writeHead(200, { 'Content-Type': type, ...(type.startsWith('text/html') ? { 'Content-Security-Policy': CSP } : {}) });
    res.end(readFileSync(target));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

/** The host side of the page: endpoint from the test, restarts answered, listeners kept. */
async function installBridge(page, endpoint) {
  await page.exposeFunction('__currentEndpoint', () => endpoint.current);
  await page.addInitScript(() => {
    window.__hostCalls = [];
    window.__hostListeners = {};
    window.__CORVANE_HOST__ = {
      windowLabel: 'main',
      async invoke(command, args) {
        window.__hostCalls.push({ command, args: args ?? null });
        if (command === 'daemon_ws_endpoint') return window.__currentEndpoint();
        if (command === 'plugin:notification|is_permission_granted') return true;
        return null;
      },
      async listen(event, handler) {
        (window.__hostListeners[event] ??= []).push(handler);
        return () => {};
      },
    };
  });
}

async function waitForStatus(page, text, timeout = 15_000) {
  await page.waitForFunction((t) => document.getElementById('status')?.textContent === t, text, { timeout });
}

async function waitFor(check, what, timeout = 10_000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

let root;
let site;
let browser;

before(async () => {
  root = await bundlePage();
  site = await serve(path.join(root, 'dist'));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
  if (root) rmSync(root, { recursive: true, force: true });
});

describe('the page daemon client against the service stand-in', () => {
  test('connects, loses the service, finds it again with its feed, serves a tray action, and settles on another version', async () => {
    let service = await startServiceStandIn();
    const endpoint = { current: { url: service.url, token: SERVICE_TOKEN } };
    const context = await browser.newContext();
    const page = await context.newPage();
    try {
      await installBridge(page, endpoint);
      await page.goto(`${site.origin}/`);
      await waitForStatus(page, 'connected');
      const first = (await page.evaluate(() => window.__statuses)).at(-1);
      assert.deepEqual(first, { kind: 'connected', daemon_version: '1.0.1', channel: 'release', transport: 'ws', build_id: '1b5c7ab' });

      // The service stops: the link is lost and, while the host knows no service, none is running.
      await service.close();
      endpoint.current = null;
      await waitForStatus(page, 'disconnected: daemon not running');
      const reasons = await page.evaluate(() => window.__statuses.map((s) => s.reason ?? s.kind));
      assert.deepEqual(reasons.slice(-2), ['connection lost', 'daemon not running']);

      // It starts again elsewhere: the client reconnects and the device feed subscribes again.
      service = await startServiceStandIn();
      endpoint.current = { url: service.url, token: SERVICE_TOKEN };
      await waitForStatus(page, 'connected');
      await waitFor(async () => (await service.control('GET', '/state')).sessions.some((s) => s.subscriptions.some((x) => x.topic === 'devices.event')), 'the feed to subscribe again');
      const event = { kind: 'updated', device_id: 'tallowmere-sim-1', device: { device_id: 'tallowmere-sim-1', family: 'tallowmere' } };
      assert.equal((await service.control('POST', '/notify', { topic: 'devices.event', params: event })).delivered, 1);
      await page.waitForFunction(() => window.__events.length === 1);
      assert.deepEqual(await page.evaluate(() => window.__events), [event]);

      // A tray action becomes a call of the service method of that name.
      await service.control('POST', '/faults', { method: 'timer.start', result: { running: true }, times: 1 });
      await page.evaluate(() => window.__hostListeners['tray://action'].forEach((h) => h({ event: 'tray://action', payload: 'timer.start' })));
      await waitFor(async () => (await service.control('GET', '/state')).faults.length === 0, 'the tray call to reach the stand-in');
      assert.deepEqual(await page.evaluate(() => window.__failures()), []);

      // A restart in place on a new port with a token that needs encoding: the client asks the host
      // again and the token reaches the service intact.
      const connectedBefore = await page.evaluate(() => window.__statuses.filter((s) => s.kind === 'connected').length);
      const { endpoints } = await service.control('POST', '/restart', { token: 'fresh&tok=en ü' });
      endpoint.current = { url: endpoints.ws_url, token: endpoints.token };
      await page.waitForFunction((n) => window.__statuses.filter((s) => s.kind === 'connected').length > n, connectedBefore, { timeout: 15_000 });
      assert.equal(await page.textContent('#status'), 'connected');

      // Another version that does not accept this interface (the stand-in answers and leaves the
      // judgement to the client): three restarts asked for, then incompatible.
      await service.control('POST', '/handshake', { daemon_version: '2.0.0', supported_min: '2.0.0', supported_max: '2.0.9', enforce_range: false });
      await service.control('POST', '/disconnect');
      await waitForStatus(page, 'incompatible-version', 30_000);
      const statuses = await page.evaluate(() => window.__statuses);
      assert.deepEqual(statuses.at(-1), {
        kind: 'incompatible-version',
        client_version: '1.0.1',
        supported_min: '2.0.0',
        supported_max: '2.0.9',
        daemon_version: '2.0.0',
      });
      assert.equal(statuses.filter((s) => s.reason === 'Finishing update — restarting the background service…').length, 3);
      const restarts = await page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'restart_daemon'));
      assert.deepEqual(restarts, Array(3).fill({ command: 'restart_daemon', args: { firmwareUpdateInFlight: false } }));
      assert.deepEqual((await service.control('GET', '/state')).sessions, []);
    } finally {
      await context.close();
      await service.close();
    }
  });
});

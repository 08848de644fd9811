// The real built UI, served by the host's asset provider with its policy header, in Chromium:
// nothing the page loads breaks the policy, a WebSocket to 127.0.0.1 goes through and one to
// any other host is refused.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { WebSocketServer } from 'ws';
import { launchBrowser } from './lib/browser.mjs';

const buildDir = process.env.CORVANE_BUILD_DIR ?? path.resolve('build/main');
const serverPath = path.join(buildDir, 'bin', 'manifest-asset-server');

let server;
let origin;
let browser;
let wss;
let wsPort;
let wsConnections = 0;

async function startAssetServer() {
  assert.ok(existsSync(serverPath), `${serverPath} is missing; build the manifest-asset-server target`);
  const child = spawn(serverPath, ['0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let text = '';
  for await (const chunk of child.stdout) {
    text += chunk;
    const match = /listening on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
    if (match) return { child, origin: match[1] };
  }
  throw new Error(`manifest-asset-server ended without listening: ${text}`);
}

before(async () => {
  ({ child: server, origin } = await startAssetServer());
  wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  wss.on('connection', () => {
    wsConnections += 1;
  });
  await once(wss, 'listening');
  wsPort = wss.address().port;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  wss?.close();
  server?.kill();
});

// Records every policy violation from the first script on, in page and worker realms.
async function openPage(url) {
  const page = await browser.newPage();
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__violations.push({ directive: e.effectiveDirective, blocked: e.blockedURI });
    });
  });
  const responses = [];
  page.on('response', (r) => responses.push(r));
  const main = await page.goto(url, { waitUntil: 'networkidle' });
  return { page, main, responses };
}

test('the built UI loads under the policy without a single violation', async () => {
  const { page, main, responses } = await openPage(origin);
  assert.equal(main.status(), 200);
  const csp = main.headers()['content-security-policy'];
  assert.ok(csp, 'the page carries a policy header');
  const directives = csp.split('; ').map((d) => d.split(' ')[0]);
  assert.deepEqual(directives, ['default-src', 'connect-src', 'font-src', 'img-src', 'script-src', 'style-src']);
  const scriptSrc = csp.split('; ').find((d) => d.startsWith('script-src ')).split(' ').slice(1);
  assert.equal(scriptSrc[0], "'self'");
  assert.ok(scriptSrc.slice(1).every((s) => /^'sha256-[A-Za-z0-9+/]{43}='$/.test(s)), scriptSrc.join(' '));

  const scripts = responses.filter((r) => r.request().resourceType() === 'script');
  assert.ok(scripts.length > 0, 'the page loads its entry module');
  for (const r of responses) {
    assert.equal(r.status(), 200, r.url());
    if (['script', 'stylesheet', 'font', 'image'].includes(r.request().resourceType())) {
      assert.equal(r.headers()['content-security-policy'], undefined, r.url());
    }
  }
  await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0, null, {
    timeout: 15000,
  });
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  await page.close();
});

test('the widget page path falls back to the page under the same policy', async () => {
  const { page, main } = await openPage(new URL('widget/typing-speed?outline', origin).href);
  assert.equal(main.status(), 200);
  assert.match(main.headers()['content-type'], /^text\/html/);
  assert.ok(main.headers()['content-security-policy']);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  await page.close();
});

test('WebSockets reach 127.0.0.1 only', async () => {
  const { page } = await openPage(origin);
  const attempt = (url) =>
    page.evaluate(
      (target) =>
        new Promise((resolve) => {
          let socket;
          try {
            socket = new WebSocket(target);
          } catch (e) {
            resolve(`threw ${e.name}`);
            return;
          }
          socket.onopen = () => {
            socket.close();
            resolve('open');
          };
          socket.onerror = () => resolve('error');
          setTimeout(() => resolve('timeout'), 5000);
        }),
      url,
    );

  assert.equal(await attempt(`ws://127.0.0.1:${wsPort}/`), 'open');
  assert.equal(wsConnections, 1);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);

  for (const host of ['localhost', '192.0.2.1', 'example.invalid']) {
    const outcome = await attempt(`ws://${host}:${wsPort}/`);
    assert.notEqual(outcome, 'open', host);
  }
  await page.waitForFunction(() => window.__violations.length >= 3, null, { timeout: 5000 });
  const violations = await page.evaluate(() => window.__violations);
  assert.deepEqual(
    violations.map((v) => [v.directive, new URL(v.blocked).hostname]),
    [
      ['connect-src', 'localhost'],
      ['connect-src', '192.0.2.1'],
      ['connect-src', 'example.invalid'],
    ],
  );
  assert.equal(wsConnections, 1, 'no refused socket reached a server');

  const fetched = await page.evaluate(() =>
    fetch('http://192.0.2.1/').then(
      () => 'fetched',
      () => 'refused',
    ),
  );
  assert.equal(fetched, 'refused');
  await page.waitForFunction(() => window.__violations.length >= 4, null, { timeout: 5000 });
  await page.close();
});

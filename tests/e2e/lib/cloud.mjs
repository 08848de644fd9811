// The cloud side of the browser tests: the cloud stand-in under the cloud's host name (a CA made
// for the run), and the shell's HTTP plug-in played in Node, with its cookie jar, for pages that
// run on a scripted bridge.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { removeWhenUnused } from './teardown.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const standins = path.resolve(here, '../../../tools/standins');
export const CLOUD_HOST = 'api.sendrel.com';
export const CLOUD_ORIGIN = `https://${CLOUD_HOST}`;
export const DEMO = { email: 'ada@sendrel.test', password: 'quill-demo-password', penName: 'Ada Inkwell' };

/** A loopback HTTPS stand-in of tools/standins under a host name, with a CA made for the run. */
async function startStandIn(script, host) {
  const dir = mkdtempSync(path.join(tmpdir(), 'corvane-e2e-standin-'));
  execFileSync('bash', [path.join(standins, 'make-test-ca.sh'), dir, host]);
  const child = spawn(process.execPath, [path.join(standins, script), '--cert', path.join(dir, 'server.pem'), '--key', path.join(dir, 'server.key')], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const ready = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${script} not ready:\n${output}`)), 20_000);
    const look = () => {
      const nl = output.indexOf('\n');
      if (nl < 0) return;
      clearTimeout(timer);
      child.stdout.off('data', look);
      resolve(JSON.parse(output.slice(0, nl)));
    };
    child.stdout.on('data', look);
  });
  const ca = path.join(dir, 'ca.pem');
  return {
    port: ready.port,
    ca,
    caPem: readFileSync(ca),
    output: () => output,
    async control(method, route, body) {
      const res = await fetch(`http://127.0.0.1:${ready.control_port}${route}`, {
        method,
        headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const answer = await res.json();
      if (!res.ok) throw new Error(`${method} ${route}: ${JSON.stringify(answer)}`);
      return answer;
    },
    async close() {
      child.kill('SIGTERM');
      await exited;
      await removeWhenUnused(dir);
    },
  };
}

export async function startCloudStandIn() {
  const standIn = await startStandIn('cloud-standin.mjs', CLOUD_HOST);
  return {
    ...standIn,
    /** The service stand-in's options that send it here. */
    serviceArgs: () => ['--cloud-origin', CLOUD_ORIGIN, '--cloud-connect', `127.0.0.1:${standIn.port}`, '--cloud-ca', standIn.ca],
  };
}

export const BACK_OFFICE_HOST = 'api.ledgerhall.com';

/** The back office's stand-in (problem reports, release notes) under its host name. */
export function startBackOfficeStandIn() {
  return startStandIn('back-office.mjs', BACK_OFFICE_HOST);
}

/**
 * The shell's HTTP plug-in for a page on the scripted bridge: the same operations and answers,
 * the scope limited to one origin (the cloud's unless told), redirects not followed, one cookie jar. `opened` keeps
 * what the page asked the opener to open (the captured opener).
 */
export function httpPlugin(cloud, { host = CLOUD_HOST } = {}) {
  const origin = `https://${host}`;
  const requests = new Map();
  const jar = new Map(); // cookie name -> value, for the cloud host
  const opened = [];
  let nextRid = 1;
  const reject = (text) => ({ reject: text });

  function send(entry) {
    return new Promise((resolve) => {
      const url = new URL(entry.url);
      const headers = { host: url.host };
      for (const [name, value] of entry.headers) headers[name.toLowerCase()] = value;
      if (jar.size > 0) headers.cookie = [...jar].map(([n, v]) => `${n}=${v}`).join('; ');
      const body = entry.data ? Buffer.from(typeof entry.data === 'string' ? entry.data : entry.data) : null;
      if (body) headers['content-length'] = String(body.length);
      const req = request(
        { host: '127.0.0.1', port: cloud.port, servername: host, ca: cloud.caPem, method: entry.method, path: url.pathname + url.search, headers },
        (res) => {
          const chunks = [];
          res.on('data', (c) => chunks.push(c));
          res.on('end', () => {
            const list = [];
            for (let i = 0; i < res.rawHeaders.length; i += 2) list.push([res.rawHeaders[i].toLowerCase(), res.rawHeaders[i + 1]]);
            for (const [name, value] of list) {
              if (name !== 'set-cookie') continue;
              const [pair, ...attrs] = value.split(';');
              const eq = pair.indexOf('=');
              const cookie = pair.slice(0, eq).trim();
              if (attrs.some((a) => /^\s*max-age=0\s*$/i.test(a)) || pair.slice(eq + 1) === '') jar.delete(cookie);
              else jar.set(cookie, pair.slice(eq + 1).trim());
            }
            entry.body = Buffer.concat(chunks);
            resolve({ value: { status: res.statusCode, statusText: res.statusMessage, url: entry.url, headers: list, rid: entry.rid } });
          });
        },
      );
      entry.abort = () => req.destroy(new Error('request cancelled'));
      req.on('error', (e) => resolve(reject(e.message)));
      req.end(body ?? undefined);
    });
  }

  async function relay(command, args) {
    const op = command.slice(command.indexOf('|') + 1);
    if (command.startsWith('plugin:opener|')) {
      opened.push(args?.url);
      return { value: null };
    }
    if (op === 'fetch') {
      const config = args?.clientConfig ?? {};
      if (typeof config.url !== 'string' || !config.url.startsWith(`${origin}/`)) {
        return reject(`url not allowed on the configured scope: ${config.url}`);
      }
      const rid = nextRid++;
      requests.set(rid, { rid, method: (config.method ?? 'GET').toUpperCase(), url: config.url, headers: config.headers ?? [], data: config.data ?? null });
      return { value: rid };
    }
    const entry = requests.get(args?.rid);
    if (op === 'fetch_send') return entry ? send(entry) : reject('no such request');
    if (op === 'fetch_read_body') {
      requests.delete(args?.rid);
      return entry?.body ? { value: [...entry.body] } : reject('no such response');
    }
    if (op === 'fetch_cancel' || op === 'fetch_cancel_body') {
      entry?.abort?.();
      requests.delete(args?.rid);
      return { value: null };
    }
    if (op === 'clear_cookies') {
      if (new URL(args.url).host === host) jar.clear();
      return { value: null };
    }
    return reject(`the http plug-in has no operation ${op}`);
  }

  return { relay, relayed: ['plugin:http|', 'plugin:opener|'], jar, opened };
}

/**
 * The built page on a scripted bridge, with a service stand-in that reaches this cloud stand-in
 * and the shell's HTTP plug-in played here; it waits for home.
 */
export async function openCloudPage({ browser, site, cloud, context: contextOptions = {} }) {
  const { installScriptedBridge, startServiceStandIn } = await import('./ui-fixture.mjs');
  const service = await startServiceStandIn({ device: false, args: cloud.serviceArgs() });
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, ...contextOptions });
  const page = await context.newPage();
  const http = httpPlugin(cloud);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', 'plugin:deep-link|get_current': null },
    relay: http.relay,
    relayed: http.relayed,
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => window.location.hash === '#/home', null, { timeout: 15_000 });
  return {
    page,
    service,
    http,
    async close() {
      await context.close();
      await service.close();
    },
  };
}

/** Signs the demo account in on the sign-in page with its password, and waits for the account page. */
export async function signInWithPassword(page) {
  const hashIs = (h) => page.waitForFunction((wanted) => window.location.hash.startsWith(wanted), h, { timeout: 15_000 });
  if (!(await page.evaluate(() => window.location.hash.startsWith('#/signin')))) await page.evaluate(() => (window.location.hash = '#/signin'));
  await hashIs('#/signin');
  await page.getByLabel('Email').fill(DEMO.email);
  await page.getByLabel('Password').fill(DEMO.password);
  await page.getByRole('main').getByRole('button', { name: 'Sign in', exact: true }).click();
  await hashIs('#/account');
}

/**
 * How far the account pages' frame keeps its content from the window's left and right edges, and
 * from the header above it, in pixels.
 */
export async function accountFrameMargins(page) {
  return page.evaluate(() => {
    const frame = document.querySelector('.sendrel-settings-shell');
    const nav = frame.querySelector('.sendrel-settings-shell__nav').getBoundingClientRect();
    const main = frame.querySelector('.sendrel-settings-shell__main').getBoundingClientRect();
    const header = document.querySelector('header').getBoundingClientRect();
    return { left: Math.round(nav.left), right: Math.round(document.documentElement.clientWidth - main.right), top: Math.round(Math.min(nav.top, main.top) - header.bottom) };
  });
}

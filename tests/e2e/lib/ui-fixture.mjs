// Serves the built user interface the way the host does (same content security policy on HTML
// responses), installs a scripted host bridge before any page script runs, and plays the
// background service over a local WebSocket with scripted answers.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';
import { removeWhenUnused } from './teardown.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const webDir = path.resolve(here, '../../../apps/corvane-ui/web');
let distDir = process.env.CORVANE_UI_DIST ?? null;

export const CSP = [
  "default-src 'self'",
  "connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:*",
  "font-src 'self' data:",
  "img-src 'self' asset: http://asset.localhost data: blob:",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
].join('; ');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

/**
 * The production build under test: CORVANE_UI_DIST when given, else a fresh build of the current
 * sources into a folder of this run (never the shared dist/, which others may be building).
 */
export function builtUi() {
  if (!distDir) {
    const out = mkdtempSync(path.join(tmpdir(), 'corvane-ui-dist-'));
    const vite = path.join(path.dirname(require.resolve('vite/package.json')), 'bin/vite.js');
    execFileSync(process.execPath, [vite, 'build', '--outDir', out, '--emptyOutDir', '--logLevel', 'warn'], {
      cwd: webDir,
      stdio: 'inherit',
    });
    process.on('exit', () => rmSync(out, { recursive: true, force: true }));
    distDir = out;
  }
  if (!existsSync(path.join(distDir, 'index.html'))) throw new Error(`no built user interface at ${distDir}`);
  return distDir;
}

/** Serves a built page folder (the shipped user interface unless another is given). */
export async function startStaticServer(root = builtUi()) {
  const server = createServer(async (req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = path.normalize(path.join(root, urlPath));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    // Like the host: unknown paths (the widget's "/widget/typing-speed") answer the index page.
    if (urlPath === '/' || !existsSync(file)) file = path.join(root, 'index.html');
    try {
      const body = await readFile(file);
      const type = TYPES[path.extname(file)] ?? 'application/octet-stream';
      const headers = { 'Content-Type': type };
      if (file.endsWith('.html')) headers['Content-Security-Policy'] = CSP;
      res.writeHead(200, headers).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

export const SERVICE_TOKEN = 'qmd1_e2e-token';

/**
 * A scripted background service. `answers` maps a method to its result (or a function of the
 * params); unknown methods answer null. Every request is kept in `calls`.
 */
export async function startScriptedService(answers = {}) {
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  const calls = [];
  const sockets = new Set();
  wss.on('connection', (socket, req) => {
    const token = new URL(req.url, 'ws://x').searchParams.get('token');
    if (token !== SERVICE_TOKEN) {
      socket.close(1008, 'bad token');
      return;
    }
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('message', (data) => {
      const msg = JSON.parse(String(data));
      calls.push({ method: msg.method, params: msg.params });
      const answer = answers[msg.method];
      const result = typeof answer === 'function' ? answer(msg.params) : (answer ?? null);
      socket.send(JSON.stringify({ jsonrpc: '2.0', id: msg.id, result }));
    });
  });
  await new Promise((resolve) => wss.once('listening', resolve));
  const { port } = wss.address();
  return {
    url: `ws://127.0.0.1:${port}/`,
    calls,
    notify(method, params, subscription) {
      const msg = JSON.stringify({ jsonrpc: '2.0', method, params, ...(subscription ? { subscription } : {}) });
      for (const s of sockets) s.send(msg);
    },
    close: () =>
      new Promise((r) => {
        for (const s of sockets) s.terminate();
        wss.close(r);
      }),
  };
}

export function handshakeAnswer(extra = {}) {
  return {
    daemon_version: '1.0.1',
    supported_client_range: { min: '1.0.0', max: '1.0.99' },
    session_token: 'session',
    channel: 'stable',
    ...extra,
  };
}

/**
 * Defines window.__CORVANE_HOST__ before the page's own scripts; host commands answer from
 * `commands` ({reject: text} fails the command with that text) and are kept in window.__hostCalls;
 * window.__emitHostEvent(event, payload) reaches the page's listeners. Commands with a prefix in
 * `relayed` go to `relay(command, args)` in Node instead (a plug-in played by the test).
 */
export async function installScriptedBridge(page, { wsUrl, commands = {}, relay = null, relayed = [], windowLabel = 'main' }) {
  if (relay) await page.exposeFunction('__corvaneRelay', (command, args) => relay(command, args));
  await page.addInitScript(
    ({ wsUrl, token, commands, relayed, windowLabel }) => {
      window.__hostCalls = [];
      const listeners = new Set();
      window.__CORVANE_HOST__ = {
        windowLabel,
        async invoke(command, args) {
          window.__hostCalls.push({ command, args: args ?? null });
          if (command === 'daemon_ws_endpoint') return wsUrl ? { url: wsUrl, token } : null;
          if (relayed.some((prefix) => command.startsWith(prefix))) {
            const answer = await window.__corvaneRelay(command, args ?? null);
            if (answer && typeof answer === 'object' && 'reject' in answer) throw answer.reject;
            return answer?.value ?? null;
          }
          if (Object.prototype.hasOwnProperty.call(commands, command)) {
            const answer = commands[command];
            if (answer && typeof answer === 'object' && 'reject' in answer) throw answer.reject;
            return answer;
          }
          return null;
        },
        async listen(event, handler) {
          const entry = { event, handler };
          listeners.add(entry);
          return () => listeners.delete(entry);
        },
      };
      // Plays the shell emitting a host event to this page.
      window.__emitHostEvent = (event, payload) => {
        for (const l of [...listeners]) if (l.event === event) l.handler({ event, payload });
      };
    },
    { wsUrl, token: SERVICE_TOKEN, commands, relayed, windowLabel },
  );
}

/** Collects content-security-policy refusals, which must never happen. */
export function watchCsp(page) {
  const refusals = [];
  page.on('console', (msg) => {
    if (/Content Security Policy|Refused to/.test(msg.text())) refusals.push(msg.text());
  });
  return refusals;
}

const serviceSimDir = path.resolve(here, '../../../tools/service-sim');

/**
 * The service stand-in in a private profile (its own XDG folders, socket and token), started
 * through the build's launcher when there is one, else straight from its sources. `control`
 * drives its control channel.
 */
export async function startServiceStandIn({ device = true, args = [], env: extraEnv = {} } = {}) {
  const home = mkdtempSync(path.join(tmpdir(), 'corvane-e2e-service-'));
  for (const dir of ['data', 'config', 'run']) mkdirSync(path.join(home, dir), { mode: 0o700 });
  const env = {
    ...process.env,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_RUNTIME_DIR: path.join(home, 'run'),
    ...extraEnv,
  };
  delete env.QUILLMOOR_CORVANE_INSTANCE;
  const options = ['--control-port', '0', '--token', SERVICE_TOKEN, '--uds-path', path.join(home, 'run', 's.sock')];
  if (!device) options.push('--no-device');
  options.push(...args);
  const launcher = process.env.CORVANE_BUILD_DIR && path.join(process.env.CORVANE_BUILD_DIR, 'bin', 'quillmoor-corvaned');
  const child =
    launcher && existsSync(launcher)
      ? spawn(launcher, options, { env, stdio: ['ignore', 'pipe', 'pipe'] })
      : spawn(process.execPath, ['--import', 'tsx', 'src/main.ts', ...options], {
          cwd: serviceSimDir,
          env,
          stdio: ['ignore', 'pipe', 'pipe'],
        });
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdout.on('data', (d) => (stdout += d));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const ready = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`service stand-in not ready in 20 s:\n${stderr}`)), 20_000);
    child.stdout.on('data', (d) => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl < 0) return;
      clearTimeout(timer);
      try {
        resolve(JSON.parse(out.slice(0, nl)));
      } catch (e) {
        reject(e);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`service stand-in exited (${code}):\n${stderr}`));
    });
  });
  const controlBase = `http://127.0.0.1:${ready.control_port}`;
  return {
    url: ready.ws_url,
    /** Everything it wrote so far, both streams. */
    output: () => stdout + stderr,
    async control(method, route, body) {
      const res = await fetch(`${controlBase}${route}`, {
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
      await removeWhenUnused(home);
    },
  };
}

// Real-window tests: a private Xvfb with a window manager, private XDG folders, the service
// stand-in, and the host program, with small X11 helpers (xdotool, xprop, xwininfo, import).
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { createInterface } from 'node:readline';
import { removeWhenUnused } from './teardown.mjs';

const run = promisify(execFile);

export const buildDir = path.resolve(process.env.CORVANE_BUILD_DIR ?? 'build/main');
export const bin = (name) => path.join(buildDir, 'bin', name);

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until it answers something truthy, or fails after `ms`. */
export async function eventually(probe, { ms = 20000, every = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + ms;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await delay(every);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

/** Ends a child with SIGTERM and answers once it has exited. */
function ended(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  return exited;
}

/** Xvfb on a free display number with openbox; `stop` ends both. */
export async function startDisplay() {
  const dir = mkdtempSync(path.join(tmpdir(), 'corvane-x-'));
  const fdFile = path.join(dir, 'display');
  const fd = openSync(fdFile, 'w');
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', fd],
  });
  let wm = null;
  const stop = async () => {
    await Promise.all([wm && ended(wm), ended(xvfb)]);
    await removeWhenUnused(dir);
  };
  try {
    // A busy machine can take a while to start both.
    const number = await eventually(() => readFileSync(fdFile, 'utf8').trim(), { ms: 60000, what: 'Xvfb' });
    const display = `:${number}`;
    const managed = async () => (await run('xprop', ['-root', '-display', display, '_NET_SUPPORTING_WM_CHECK'])).stdout.includes('window id');
    // A window manager that ended before it took the display is started again.
    for (let attempt = 1; ; attempt++) {
      wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
      const started = wm;
      const outcome = await eventually(async () => {
        if (started.exitCode !== null || started.signalCode !== null) return 'ended';
        return (await managed()) && 'managed';
      }, { ms: 60000, what: 'the window manager' });
      if (outcome === 'managed') break;
      if (attempt === 3) throw new Error('the window manager ended before it took the display, three times');
    }
    return { display, stop };
  } catch (error) {
    // Nothing is left running to keep the test process alive.
    await stop();
    throw error;
  }
}

/** Private HOME and XDG folders, so nothing touches the real session. */
export function privateProfile() {
  const root = mkdtempSync(path.join(tmpdir(), 'corvane-profile-'));
  const dirs = { HOME: 'home', XDG_CONFIG_HOME: 'config', XDG_DATA_HOME: 'data', XDG_CACHE_HOME: 'cache', XDG_RUNTIME_DIR: 'runtime' };
  const env = {};
  for (const [name, sub] of Object.entries(dirs)) {
    env[name] = path.join(root, sub);
    mkdirSync(env[name], { recursive: true });
  }
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  // Registered as an installed program would be, so that the host's start-up bootstrap finds the
  // test's own service in order and leaves it running instead of replacing it.
  const markerDir = path.join(env.XDG_DATA_HOME, 'Quillmoor', 'Corvane', 'autostart');
  mkdirSync(markerDir, { recursive: true });
  writeFileSync(path.join(markerDir, 'quillmoor-corvaned.autostart'), bin('quillmoor-corvaned'));
  return {
    root,
    env,
    settingsDir: path.join(env.XDG_CONFIG_HOME, 'Pembertal', 'Quillmoor Corvane', 'config'),
    /** Removes the folders once every program that ran with them has ended. */
    remove: () => removeWhenUnused(root),
  };
}

function baseEnv(extra) {
  const env = { ...process.env, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11', ...extra };
  delete env.WAYLAND_DISPLAY;
  return env;
}

/** Starts a program and keeps its output lines; `line(match)` waits for one. */
export function startProcess(file, args, env) {
  const child = spawn(file, args, { env: baseEnv(env), stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  const errors = [];
  createInterface({ input: child.stdout }).on('line', (l) => lines.push(l));
  createInterface({ input: child.stderr }).on('line', (l) => errors.push(l));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    lines,
    errors,
    exited,
    line: (match, ms) => eventually(() => lines.find(match), { ms, what: `a line from ${path.basename(file)}` }),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      return exited;
    },
  };
}

/** The service stand-in; answers its ready record. */
export async function startService(env) {
  const service = startProcess(bin('quillmoor-corvaned'), ['--no-device'], env);
  const ready = JSON.parse(await service.line((l) => l.startsWith('{')));
  return { ...service, ready };
}

export async function x(display, tool, ...args) {
  const { stdout } = await run(tool, args, { env: { ...process.env, DISPLAY: display } });
  return stdout.trim();
}

/** Ids of the mapped top-level windows whose title is `title`. */
export async function windowsNamed(display, title) {
  try {
    const out = await x(display, 'xdotool', 'search', '--onlyvisible', '--name', `^${title}$`);
    return out.split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}

export async function netWmState(display, id) {
  return x(display, 'xprop', '-id', id, '_NET_WM_STATE');
}

/** Client-area geometry from xwininfo: {x, y, width, height}. */
export async function geometry(display, id) {
  const info = await x(display, 'xwininfo', '-id', id);
  const value = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: value('Absolute upper-left X'), y: value('Absolute upper-left Y'), width: value('Width'), height: value('Height') };
}

export async function screenshot(display, file) {
  await x(display, 'import', '-window', 'root', file);
}

/** A private session bus; answers its address. */
export async function startSessionBus() {
  const child = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', () => reject(new Error('dbus-daemon ended')));
  });
  return { child, address };
}

/** The stand-in tray host on `env`'s bus: one command per line, answers the next line that matches. */
export function startTrayHost(env) {
  const child = spawn(bin('tray-host-standin'), [], { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  createInterface({ input: child.stdout }).on('line', (l) => lines.push(l));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    child,
    lines,
    line: (match) => eventually(() => lines.find(match), { what: 'the tray host' }),
    async send(command, expect) {
      const seen = lines.length;
      child.stdin.write(`${command}\n`);
      return eventually(() => lines.slice(seen).find((l) => l.startsWith(expect) || l.startsWith('error')),
        { what: `an answer to ${command}` });
    },
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
  };
}

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ServiceHealth, type HealthView } from './health';
import { createDaemonInstance } from './instance';
import type { DaemonStatus } from './status';
import { FakeSocket, handshakeAnswer } from './test-socket';

const up: DaemonStatus = { kind: 'connected', daemon_version: '1.0.1', channel: null, transport: 'ws', build_id: null };
const lost: DaemonStatus = { kind: 'disconnected', reason: 'connection lost' };
const notRunning: DaemonStatus = { kind: 'disconnected', reason: 'daemon not running' };
const starting: DaemonStatus = { kind: 'disconnected', reason: 'starting' };
const updateRestart: DaemonStatus = { kind: 'disconnected', reason: 'Finishing update — restarting the background service…' };
const incompatible: DaemonStatus = {
  kind: 'incompatible-version',
  client_version: '1.0.1',
  supported_min: '2.0.0',
  supported_max: '2.0.0',
  daemon_version: '2.0.0',
};

function machine(repairs = true) {
  let inFlight = false;
  const repairedAt: number[] = [];
  const start = Date.now();
  const health = new ServiceHealth({
    repairs,
    firmwareUpdateInFlight: () => inFlight,
    repair: () => repairedAt.push(Date.now() - start),
  });
  const shown: Pick<HealthView, 'status' | 'dataFreshness'>[] = [];
  health.subscribe((v) => shown.push({ status: v.status, dataFreshness: v.dataFreshness }));
  return { health, repairedAt, shown, setInFlight: (v: boolean) => (inFlight = v), view: () => health.snapshot() };
}

const after = (ms: number) => vi.advanceTimersByTime(ms);

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('freshness', () => {
  it('reads "connecting" before the first status and counts each new connection', () => {
    const m = machine();
    expect(m.view()).toEqual({ status: null, dataFreshness: 'connecting', connectEpoch: 0 });
    m.health.onStatus(starting);
    expect(m.view()).toEqual({ status: starting, dataFreshness: 'unavailable', connectEpoch: 0 });
    m.health.onStatus(up);
    m.health.onStatus(up);
    expect(m.view()).toEqual({ status: up, dataFreshness: 'live', connectEpoch: 1 });
    m.health.onStatus(lost);
    m.health.onStatus(up);
    expect(m.view().connectEpoch).toBe(2);
  });

  it('keeps the last connected status through one grace per loss, then shows each status at once', () => {
    const m = machine();
    m.health.onStatus(up);
    m.health.onStatus(lost);
    expect(m.view()).toMatchObject({ status: up, dataFreshness: 'reconnecting' });
    after(1000);
    // A retry during the grace neither restarts it nor shows early.
    m.health.onStatus(notRunning);
    expect(m.view()).toMatchObject({ status: up, dataFreshness: 'reconnecting' });
    after(1499);
    expect(m.view().dataFreshness).toBe('reconnecting');
    after(1);
    expect(m.view()).toMatchObject({ status: notRunning, dataFreshness: 'unavailable' });
    // Later retries of the same loss: no second grace, no flicker back to "reconnecting".
    m.health.onStatus(lost);
    expect(m.view()).toMatchObject({ status: lost, dataFreshness: 'unavailable' });
    m.health.onStatus(notRunning);
    after(5000);
    expect(m.shown.slice(-2)).toEqual([
      { status: lost, dataFreshness: 'unavailable' },
      { status: notRunning, dataFreshness: 'unavailable' },
    ]);
    m.health.onStatus(up);
    expect(m.view()).toMatchObject({ status: up, dataFreshness: 'live' });
  });

  it('a connection during the grace ends it without showing the loss', () => {
    const m = machine();
    m.health.onStatus(up);
    m.health.onStatus(lost);
    after(1000);
    m.health.onStatus(up);
    after(5000);
    expect(m.shown.map((s) => s.dataFreshness)).toEqual(['live', 'reconnecting', 'live']);
  });
});

describe('automatic repair', () => {
  it('repairs 5 s after a loss, and no sooner than 60 s after the last one, on a later "disconnected" only', () => {
    const m = machine();
    m.health.onStatus(up);
    m.health.onStatus(lost);
    after(4999);
    expect(m.repairedAt).toEqual([]);
    after(1);
    expect(m.repairedAt).toEqual([5000]);
    // The repair did not help: retries keep coming.
    m.health.onStatus(notRunning);
    after(5000);
    expect(m.repairedAt).toEqual([5000]);
    // Too soon: the timer is not armed again on its own.
    after(60000);
    expect(m.repairedAt).toEqual([5000]);
    m.health.onStatus(notRunning);
    after(5000);
    expect(m.repairedAt).toEqual([5000, 75000]);
  });

  it('waits 20 s when the service never came up', () => {
    const m = machine();
    m.health.onStatus(starting);
    m.health.onStatus(notRunning);
    after(19999);
    expect(m.repairedAt).toEqual([]);
    after(1);
    expect(m.repairedAt).toEqual([20000]);
  });

  it('is put off by the same delay while a firmware update is in flight', () => {
    const m = machine();
    m.setInFlight(true);
    m.health.onStatus(up);
    m.health.onStatus(lost);
    after(15000);
    expect(m.repairedAt).toEqual([]);
    m.setInFlight(false);
    after(5000);
    expect(m.repairedAt).toEqual([20000]);
  });

  it.each([
    ['an incompatible service', true, [up, incompatible]],
    ['the widget window', false, [up, lost, notRunning]],
    ['a connection before the timer fires', true, [up, lost, up]],
  ])('never comes for %s', (_, repairs, statuses) => {
    const m = machine(repairs);
    for (const s of statuses) m.health.onStatus(s);
    after(120000);
    expect(m.repairedAt).toEqual([]);
  });

  it('leaves a service of another version to the client\'s own restarts', () => {
    const m = machine();
    m.health.onStatus(up);
    m.health.onStatus(lost);
    for (const gap of [500, 1000, 2000]) {
      after(gap);
      m.health.onStatus(updateRestart);
      m.health.onStatus(lost);
    }
    after(4000);
    m.health.onStatus(incompatible);
    after(120000);
    expect(m.repairedAt).toEqual([]);
  });

  it.each([
    ['does not come back', notRunning],
    ['refuses the link', lost],
    ['answers with a failed handshake', { kind: 'disconnected', reason: 'handshake failed: Error: x' } as DaemonStatus],
  ])('repairs as usual when a service the client restarted %s', (_, status) => {
    const m = machine();
    m.health.onStatus(up);
    m.health.onStatus(lost);
    after(500);
    m.health.onStatus(updateRestart);
    m.health.onStatus(lost);
    after(1000);
    m.health.onStatus(status);
    after(4999);
    expect(m.repairedAt).toEqual([]);
    after(1);
    expect(m.repairedAt).toEqual([6500]);
  });

  it('stops with the provider', () => {
    const m = machine();
    m.health.onStatus(up);
    m.health.onStatus(lost);
    m.health.dispose();
    after(120000);
    expect([m.repairedAt, m.view().dataFreshness]).toEqual([[], 'reconnecting']);
  });
});

describe('a service of another version, with the main window\'s client and repair', () => {
  beforeEach(() => {
    FakeSocket.reset();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('shows the mismatch once the client\'s three restarts are done, and keeps it', async () => {
    const invoked: string[] = [];
    const daemon = createDaemonInstance({
      host: {
        invoke: async (command) => {
          invoked.push(command);
          if (command === 'daemon_ws_endpoint') return { url: 'ws://127.0.0.1:4100/', token: 'tok' };
          if (command === 'repair_daemon') return { ok: true, message: '', action: null };
          return null;
        },
        listen: async () => () => {},
        isShell: () => true,
      },
      pagePath: '/',
      client: { WebSocketImpl: FakeSocket, random: () => 0 },
    });
    const health = new ServiceHealth({
      repairs: true,
      firmwareUpdateInFlight: () => false,
      repair: () => void daemon.repairService(),
    });
    const start = Date.now();
    const seen: [number, string][] = [];
    daemon.onDaemonStatus((status) => {
      health.onStatus(status);
      seen.push([Date.now() - start, status.kind]);
    });
    // Every socket opens and answers its handshake; the first service is this version, then
    // another that accepts only itself comes up.
    let answer = handshakeAnswer();
    FakeSocket.onMade = (socket) => {
      void Promise.resolve().then(() => {
        socket.open();
        socket.reply(socket.request('system.handshake').id, answer);
      });
    };
    daemon.startDaemonClient();
    await vi.advanceTimersByTimeAsync(0);
    expect(seen.at(-1)?.[1]).toBe('connected');
    answer = handshakeAnswer({ daemon_version: '2.0.0', supported_client_range: { min: '2.0.0', max: '2.0.0' } });
    const lostAt = Date.now() - start;
    FakeSocket.last().drop();
    await vi.advanceTimersByTimeAsync(120_000);

    const mismatchAt = seen.find(([, kind]) => kind === 'incompatible-version')?.[0];
    // Reconnections after 500, 1000, 2000 and 4000 ms: three restarts, then the mismatch.
    expect(mismatchAt! - lostAt).toBe(7500);
    expect(seen.at(-1)?.[1]).toBe('incompatible-version');
    expect(invoked.filter((c) => c === 'restart_daemon' || c === 'repair_daemon')).toEqual(Array(3).fill('restart_daemon'));
    health.dispose();
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ServiceHealth, type HealthView } from './health';
import type { DaemonStatus } from './status';

const up: DaemonStatus = { kind: 'connected', daemon_version: '1.0.1', channel: null, transport: 'ws', build_id: null };
const lost: DaemonStatus = { kind: 'disconnected', reason: 'connection lost' };
const notRunning: DaemonStatus = { kind: 'disconnected', reason: 'daemon not running' };
const starting: DaemonStatus = { kind: 'disconnected', reason: 'starting' };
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

  it('stops with the provider', () => {
    const m = machine();
    m.health.onStatus(up);
    m.health.onStatus(lost);
    m.health.dispose();
    after(120000);
    expect([m.repairedAt, m.view().dataFreshness]).toEqual([[], 'reconnecting']);
  });
});

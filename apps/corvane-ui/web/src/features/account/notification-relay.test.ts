import { afterEach, describe, expect, it, vi } from 'vitest';
import { createNotificationRelay, type NotificationSource, type RelayEvent } from './notification-relay';
import { createStatsRefresh } from './stats-refresh';

function fakeSource(fail?: Error) {
  let handler: ((message: unknown) => void) | null = null;
  let lost: (() => void) | null = null;
  const stop = vi.fn();
  const source: NotificationSource = {
    subscribeNotifications: vi.fn(async (h: (message: unknown) => void) => {
      if (fail) throw fail;
      handler = h;
      return stop;
    }),
    watchConnection: (callback) => {
      lost = callback;
      return () => (lost = null);
    },
  };
  return {
    source,
    stop,
    push: (message: unknown) => handler?.(message),
    loseConnection: () => lost?.(),
    event: (value: unknown) => handler?.({ kind: 'event', event_json: typeof value === 'string' ? value : JSON.stringify(value) }),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('account notification relay', () => {
  it('holds one subscription while anyone listens, of any kind, and drops it with the last one', async () => {
    const fake = fakeSource();
    const relay = createNotificationRelay(fake.source);
    const offEvents = relay.subscribe(() => {});
    const offStatus = relay.subscribeStatus(() => {});
    const offResync = relay.onResync(() => {});
    await settle();
    expect(fake.source.subscribeNotifications).toHaveBeenCalledTimes(1);
    offEvents();
    offEvents();
    offStatus();
    expect(fake.stop).not.toHaveBeenCalled();
    offResync();
    expect(fake.stop).toHaveBeenCalledTimes(1);
    relay.subscribe(() => {});
    expect(fake.source.subscribeNotifications).toHaveBeenCalledTimes(2);
  });

  it('hands on objects with a text type from event_json and drops everything else', async () => {
    const fake = fakeSource();
    const relay = createNotificationRelay(fake.source);
    const seen: RelayEvent[] = [];
    relay.subscribe((e) => seen.push(e));
    await settle();
    for (const text of ['{"type":"stats.updated","n":1}', 'not json', '[1]', '{"type":3}', '{"kind":"x"}', 'null']) fake.event(text);
    fake.push({ kind: 'event' });
    fake.push('stats.updated');
    expect(seen).toEqual([{ type: 'stats.updated', n: 1 }]);
  });

  it('keeps the status; a "live" after an earlier status is a resync; a lost connection forgets it', async () => {
    const fake = fakeSource();
    const relay = createNotificationRelay(fake.source);
    const statuses: unknown[] = [];
    const resync = vi.fn();
    relay.subscribeStatus((s) => statuses.push(s));
    relay.onResync(resync);
    await settle();
    fake.push({ kind: 'status', status: { state: 'live' } });
    expect(resync).not.toHaveBeenCalled();
    fake.push({ kind: 'status', status: { state: 'reconnecting' } });
    fake.push({ kind: 'status', status: { state: 'live' } });
    expect(resync).toHaveBeenCalledTimes(1);
    expect(relay.getStatus()).toEqual({ state: 'live' });
    fake.loseConnection();
    expect(relay.getStatus()).toBeNull();
    // The first status on the new connection is not a return.
    fake.push({ kind: 'status', status: { state: 'live' } });
    expect(resync).toHaveBeenCalledTimes(1);
    expect(statuses).toEqual([{ state: 'live' }, { state: 'reconnecting' }, { state: 'live' }, null, { state: 'live' }]);
  });

  it('writes a debug line when the subscription fails', async () => {
    const log = vi.fn();
    const failure = new Error('no service');
    createNotificationRelay(fakeSource(failure).source, log).subscribe(() => {});
    await settle();
    expect(log).toHaveBeenCalledWith('[push] relay unavailable:', failure);
  });
});

describe('pushed statistics refresh', () => {
  afterEach(() => vi.useRealTimers());

  it('two "stats.updated" within a second, or a resync among them, empty the cache and advance every tick once', async () => {
    vi.useFakeTimers();
    const fake = fakeSource();
    const relay = createNotificationRelay(fake.source);
    const emptyCache = vi.fn();
    const refresh = createStatsRefresh(relay, emptyCache);
    const first = vi.fn();
    const second = vi.fn();
    refresh.mount(first);
    const unmountSecond = refresh.mount(second);
    await vi.advanceTimersByTimeAsync(0);
    fake.push({ kind: 'status', status: { state: 'reconnecting' } });
    fake.event({ type: 'stats.updated' });
    await vi.advanceTimersByTimeAsync(600);
    fake.event({ type: 'cloud_sync.activity.changed' });
    fake.push({ kind: 'status', status: { state: 'live' } });
    await vi.advanceTimersByTimeAsync(999);
    expect(emptyCache).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(emptyCache).toHaveBeenCalledTimes(1);
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 1]);

    unmountSecond();
    fake.event({ type: 'stats.updated' });
    await vi.advanceTimersByTimeAsync(1000);
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([2, 1]);
  });

  it('the last tick to leave drops the relay and a pending timer', async () => {
    vi.useFakeTimers();
    const fake = fakeSource();
    const emptyCache = vi.fn();
    const refresh = createStatsRefresh(createNotificationRelay(fake.source), emptyCache);
    const unmount = refresh.mount(() => {});
    await vi.advanceTimersByTimeAsync(0);
    fake.event({ type: 'stats.updated' });
    unmount();
    expect(fake.stop).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(emptyCache).not.toHaveBeenCalled();
  });
});

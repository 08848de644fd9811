import { describe, expect, it, vi } from 'vitest';
import { heartbeatWords, summaryLine, transportWords } from './cloud-sync-box';
import { createReplicaStore, replicaStatusOf, replicaVisible, type ReplicaApi } from './replica-status';

const status = (extra: Record<string, unknown> = {}) => ({ enabled: true, signed_in: true, availability: 'active', state: 'applied', label: 'Synced', detail: 'All set', ...extra });

function fakeApi() {
  let handler: ((event: unknown) => void) | null = null;
  let lost: ((s: unknown) => void) | null = null;
  const off = vi.fn(() => undefined);
  const api: ReplicaApi & { emit(e: unknown): void; lose(): void; off: typeof off } = {
    status: vi.fn(async () => status()),
    off,
    subscribeReplicaEvents: vi.fn(async (h: (event: unknown) => void) => {
      handler = h;
      return off;
    }),
    watchConnection: vi.fn((cb) => {
      lost = cb;
      return () => (lost = null);
    }),
    emit: (e) => handler?.(e),
    lose: () => lost?.({ kind: 'reconnecting' }),
  };
  return api;
}

describe('the replica status', () => {
  it.each([
    [status(), true],
    [status({ availability: 'probing' }), true],
    [status({ availability: 'unavailable' }), true],
    [status({ availability: 'disabled' }), false],
    [status({ enabled: false }), false],
    [status({ signed_in: false }), false],
  ])('%j is visible: %s', (s, visible) => {
    expect(replicaVisible(replicaStatusOf(s))).toBe(visible);
  });

  it('one subscription for every listener, event bodies with or without a wrapper, cleared when the connection is lost', async () => {
    const api = fakeApi();
    const store = createReplicaStore(api);
    const a = vi.fn();
    const stopA = store.subscribe(a);
    const stopB = store.subscribe(() => {});
    expect(api.subscribeReplicaEvents).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(store.snapshot()?.label).toBe('Synced'));
    api.emit({ status: status({ label: 'Pending', state: 'pending' }) });
    expect(store.snapshot()?.label).toBe('Pending');
    api.emit(status({ label: 'Bare' }));
    expect(store.snapshot()?.label).toBe('Bare');
    api.lose();
    expect(store.snapshot()).toBeNull();
    expect(a).toHaveBeenCalled();
    stopA();
    expect(api.off).not.toHaveBeenCalled();
    stopB();
    expect(api.off).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ transport: 'websocket', availability: 'active', head_age_ms: 800, pending_count: 0, last_error: null }, 'live socket · server heartbeat just now'],
    [{ transport: 'poll', availability: 'active', head_age_ms: 12_400, pending_count: 3, last_error: null }, 'polling fallback · server heartbeat 12s ago · 3 queued'],
    [{ transport: '', availability: 'probing', head_age_ms: null, pending_count: 0, last_error: 'offline' }, 'connecting… · no server heartbeat yet · offline'],
    [{ transport: '', availability: 'unavailable', head_age_ms: 1001, pending_count: 0, last_error: null }, 'not connected · server heartbeat 1s ago'],
  ])('the summary line of %j', (fields, line) => {
    expect(summaryLine(replicaStatusOf(status(fields))!)).toBe(line);
  });

  it('heartbeat and transport words', () => {
    expect(heartbeatWords(1000)).toBe('server heartbeat just now');
    expect(transportWords({ transport: 'other', availability: 'active' })).toBe('not connected');
  });
});

import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountNotificationRelay, RelayEvent } from '../account/account-relay';
import { RELAY_COALESCE_MS, RELOAD_EVERY_MS, useKeptCurrent, VISIBLE_AGAIN_MS } from './use-cloud-lists';

function fakeRelay() {
  const listeners = new Set<(e: RelayEvent) => void>();
  const relay: AccountNotificationRelay = {
    subscribe: (l) => (listeners.add(l), () => void listeners.delete(l)),
    onResync: () => () => {},
    getStatus: () => null,
    subscribeStatus: () => () => {},
  };
  return { relay, push: (type: string) => listeners.forEach((l) => l({ type })) };
}

describe('keeping the lists current', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('relay events within 400 ms count once, other types none; every 15 s; nothing while busy', () => {
    const { relay, push } = fakeRelay();
    const reload = vi.fn();
    let busy = false;
    renderHook(() => useKeptCurrent(reload, () => busy, relay));
    act(() => {
      push('cloud_sync.connection.changed');
      vi.advanceTimersByTime(200);
      push('cloud_sync.activity.changed');
      push('stats.updated');
      vi.advanceTimersByTime(RELAY_COALESCE_MS);
    });
    expect(reload).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(RELOAD_EVERY_MS - RELAY_COALESCE_MS - 200));
    expect(reload).toHaveBeenCalledTimes(2);
    busy = true;
    act(() => {
      push('cloud_sync.connection.changed');
      vi.advanceTimersByTime(RELOAD_EVERY_MS);
    });
    expect(reload).toHaveBeenCalledTimes(2);
  });

  it('becoming visible again reloads after 250 ms and restarts the period', () => {
    const { relay } = fakeRelay();
    const reload = vi.fn();
    renderHook(() => useKeptCurrent(reload, () => false, relay));
    act(() => {
      vi.advanceTimersByTime(RELOAD_EVERY_MS - 1000);
      document.dispatchEvent(new Event('visibilitychange'));
      vi.advanceTimersByTime(VISIBLE_AGAIN_MS);
    });
    expect(reload).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(RELOAD_EVERY_MS - 1));
    expect(reload).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(1));
    expect(reload).toHaveBeenCalledTimes(2);
  });
});

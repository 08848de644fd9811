import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SlotFollower } from './slot-follower';

const D = 'tm-1';
const answer = (state: string) => ({ slots: [{ slot_index: 1, state }] });

function harness() {
  const lists: { resolve: (v: unknown) => void }[] = [];
  let onEvent: (e: unknown) => void = () => {};
  let onVisibility: () => void = () => {};
  let visible = true;
  const seen: string[] = [];
  const unsubscribed = vi.fn();
  const follower = new SlotFollower({
    deviceId: D,
    list: () => new Promise((resolve) => lists.push({ resolve })),
    subscribe: async (_id, handler) => {
      onEvent = handler;
      return unsubscribed;
    },
    onSlots: (slots) => seen.push(slots.map((s) => s.state).join(',')),
    visible: () => visible,
    watchVisibility: (cb) => {
      onVisibility = cb;
      return () => (onVisibility = () => {});
    },
  });
  return {
    follower,
    lists,
    seen,
    unsubscribed,
    event: (e: unknown) => onEvent(e),
    setVisible: (v: boolean) => {
      visible = v;
      onVisibility();
    },
  };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('slot follower', () => {
  it('lists at once and every 5 s while visible, pauses while hidden, lists 250 ms after showing again', async () => {
    const h = harness();
    h.follower.start();
    expect(h.lists.length).toBe(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.lists.length).toBe(2);
    h.setVisible(false);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(h.lists.length).toBe(2);
    h.setVisible(true);
    await vi.advanceTimersByTimeAsync(249);
    expect(h.lists.length).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.lists.length).toBe(3);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.lists.length).toBe(4);
    h.follower.stop();
    await vi.advanceTimersByTimeAsync(20_000);
    expect([h.lists.length, h.unsubscribed.mock.calls.length]).toEqual([4, 1]);
  });

  it('lets an event beat a list answer asked before it, and ignores other devices', async () => {
    const h = harness();
    h.follower.start();
    await flush();
    h.event({ device_id: 'other', slots: [{ slot_index: 1, state: 'failed' }] });
    h.event({ device_id: D, ...answer('pairing-in-progress') });
    h.lists[0]!.resolve(answer('empty'));
    await flush();
    h.follower.refresh();
    h.lists[1]!.resolve(answer('connected'));
    await flush();
    expect(h.seen).toEqual(['pairing-in-progress', 'connected']);
  });

  it('drops a list answer that arrives after a newer one', async () => {
    const h = harness();
    h.follower.start();
    h.follower.refresh();
    h.lists[1]!.resolve(answer('connected'));
    await flush();
    h.lists[0]!.resolve(answer('empty'));
    await flush();
    expect(h.seen).toEqual(['connected']);
  });
});

import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { formatDrumTime, timerSecondsOf, WordoSync, type TimerSnapshot } from './drum-readouts';
import { useDrumReadouts, type DrumReadoutApis, type DrumReadoutDevice } from './use-drum-readouts';

const T0 = 1_700_000_000_000;
let NO_STORAGE = new WordoSync(null);

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return { items, getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) };
}

function fakeApis(timerAnswer: () => Promise<unknown> = async () => ({ state: snapshot({}) })) {
  const timerCalls: number[] = [];
  let wordoListener: ((event: unknown) => void) | null = null;
  let wordoCount = 120;
  const teardowns: string[] = [];
  const apis: DrumReadoutApis = {
    devices: {
      timer: (id) => {
        timerCalls.push(Date.now() - T0);
        return id === 'gone' ? new Promise(() => {}) : timerAnswer();
      },
      drumColorsGet: async () => ({ wordometer: { h: 1, s: 2, v: 3 } }),
    },
    wordometer: {
      get: async (id) => ({ snapshot: { device_id: id, word_count: wordoCount, target: 500, running: true } }),
      subscribe: async (handler, id) => {
        wordoListener = handler;
        return async () => void teardowns.push(String(id));
      },
    },
  };
  const count = (n: number, id = 't1') =>
    act(() => wordoListener!({ kind: 'snapshot', snapshot: { device_id: id, word_count: n, target: 500, running: true } }));
  return { apis, timerCalls, teardowns, count, setDeviceCount: (n: number) => (wordoCount = n), emit: (e: unknown) => act(() => wordoListener!(e)) };
}

function snapshot(over: Partial<TimerSnapshot>): TimerSnapshot {
  return { running: false, mode: 'count-up', counts_down: false, total_seconds: 0, target_minutes: 0, work_minutes: 25, break_minutes: 5, countdown_minutes: 10, ...over };
}

const polled: DrumReadoutDevice = { device_id: 't1', capability_names: [] };
const pushing: DrumReadoutDevice = { device_id: 't1', capability_names: ['timer-state'] };

beforeEach(() => {
  NO_STORAGE = new WordoSync(null);
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settle = () => act(async () => {});

describe('wordometer count offset', () => {
  test.each([
    ['no stored offset', {}, [0, 10, 15], '{"base":0,"accumulated":15}'],
    ['a stored offset', { 'wordo-sync:t1': '{"base":1000,"accumulated":7}' }, [1007, 1017, 1022], '{"base":1000,"accumulated":22}'],
    ['an unreadable offset', { 'wordo-sync:t1': 'nope' }, [0, 10, 15], '{"base":0,"accumulated":15}'],
    ['an offset with a missing member', { 'wordo-sync:t1': '{"base":1000}' }, [0, 10, 15], '{"base":0,"accumulated":15}'],
    ['an offset with a negative member', { 'wordo-sync:t1': '{"base":-3,"accumulated":0}' }, [0, 10, 15], '{"base":0,"accumulated":15}'],
  ])('120 → 130 → 5 with %s adds 10, then 5', async (_, stored: Record<string, string>, shown, kept) => {
    const storage = memoryStorage(stored);
    const f = fakeApis();
    const sync = new WordoSync(storage);
    const { result } = renderHook(() => useDrumReadouts(polled, f.apis, sync));
    expect(result.current.displayedWordoCount).toBeNull();
    await settle();
    expect(result.current.displayedWordoCount).toBe(shown[0]);
    f.count(130);
    expect(result.current.displayedWordoCount).toBe(shown[1]);
    f.count(5);
    expect(result.current.displayedWordoCount).toBe(shown[2]);
    expect(storage.items.get('wordo-sync:t1')).toBe(kept);
  });

  test('a remount in the same page load loses nothing', async () => {
    const sync = new WordoSync(memoryStorage());
    const f = fakeApis();
    const first = renderHook(() => useDrumReadouts(polled, f.apis, sync));
    await settle();
    f.count(150);
    expect(first.result.current.displayedWordoCount).toBe(30);
    first.unmount();
    expect(f.teardowns).toEqual(['t1']);
    f.setDeviceCount(160);
    const second = renderHook(() => useDrumReadouts(polled, f.apis, sync));
    await settle();
    expect(second.result.current.displayedWordoCount).toBe(40);
  });

  test('matching sets the shown count from the current device count on; a clearing empties the readout', async () => {
    const storage = memoryStorage();
    const f = fakeApis();
    const sync = new WordoSync(storage);
    const { result } = renderHook(() => useDrumReadouts(polled, f.apis, sync));
    await settle();
    act(() => result.current.applyWordoSync(1234));
    expect(result.current.displayedWordoCount).toBe(1234);
    expect(storage.items.get('wordo-sync:t1')).toBe('{"base":1234,"accumulated":0}');
    f.count(125);
    expect(result.current.displayedWordoCount).toBe(1239);
    f.emit({ kind: 'cleared' });
    expect([result.current.wordo, result.current.displayedWordoCount]).toEqual([null, null]);
  });

  test('adopting the enabled answer keeps the target', async () => {
    const f = fakeApis();
    const { result } = renderHook(() => useDrumReadouts(polled, f.apis, NO_STORAGE));
    await settle();
    act(() => result.current.adoptWordoEnabled({ device_id: 't1', word_count: 121, running: false }));
    expect(result.current.wordo).toEqual({ device_id: 't1', word_count: 121, target: 500, running: false });
  });
});

describe('timer poll', () => {
  test.each([
    ['without timer-state every second', polled, [0, 1000, 2000, 3000]],
    ['with timer-state every 15 s', pushing, [0]],
  ])('%s', async (_, device, calls) => {
    const f = fakeApis();
    renderHook(() => useDrumReadouts(device, f.apis, NO_STORAGE));
    await settle();
    await act(async () => vi.advanceTimersByTime(3000));
    expect(f.timerCalls).toEqual(calls);
    await act(async () => vi.advanceTimersByTime(12_000));
    expect(f.timerCalls.at(-1)).toBe(15_000);
  });

  test('a failed read empties the snapshot; a late answer for a device left behind is dropped', async () => {
    let fail = false;
    const f = fakeApis(async () => {
      if (fail) throw new Error('gone');
      return { state: snapshot({ total_seconds: 42 }) };
    });
    const { result, rerender } = renderHook(({ device }) => useDrumReadouts(device, f.apis, NO_STORAGE), { initialProps: { device: polled } });
    await settle();
    expect(result.current.timerSeconds).toBe(42);
    fail = true;
    await act(async () => vi.advanceTimersByTime(1000));
    expect([result.current.timer, result.current.timerSeconds]).toEqual([null, null]);
    fail = false;
    rerender({ device: { device_id: 'gone', capability_names: [] } });
    await settle();
    expect([result.current.timer, result.current.drumPalette]).toEqual([null, { wordometer: { h: 1, s: 2, v: 3 } }]);
  });

  test('an adopted snapshot is counted from when it was adopted', async () => {
    const f = fakeApis();
    const { result } = renderHook(() => useDrumReadouts(pushing, f.apis, NO_STORAGE));
    await settle();
    act(() => result.current.adoptTimer(snapshot({ running: true, mode: 'count-down', counts_down: true, total_seconds: 90 })));
    expect(result.current.timerSeconds).toBe(90);
    await act(async () => vi.advanceTimersByTime(3000));
    expect(result.current.timerSeconds).toBe(87);
  });
});

describe('timerSecondsOf', () => {
  const running = snapshot({ running: true, mode: 'count-down', counts_down: true, total_seconds: 500 });
  const device = (over: Record<string, unknown>) => ({ timer_running: true, timer_base_seconds: 90, timer_mode: 'count-down', timer_captured_ms: T0 - 30_400, ...over });
  test.each([
    ['a count-down of 90 s pushed 30.4 s ago', device({}), 60],
    ['a count-up pushed 30.4 s ago', device({ timer_mode: 'count-up' }), 120],
    ['a count-down long over stops at zero', device({ timer_captured_ms: T0 - 200_000 }), 0],
    ['a capture in the future', device({ timer_captured_ms: T0 + 5000 }), 90],
    ['an unreachable device', device({ reachability: 'unreachable' }), 90],
    ['a paused timer', device({ timer_running: false }), 90],
  ])('%s', (_, pushed, seconds) => {
    // The poll answered before the push, so the pushed values are the newer.
    expect(timerSecondsOf({ device: pushed, snapshot: running, snapshotAtMs: T0 - 300_000, pushesState: true, nowMs: T0 })).toBe(seconds);
  });

  test.each([
    ['a poll newer than the push counts from its answer', true, T0 - 2500, 498],
    ['without timer-state the snapshot is shown as it is', false, T0 - 2500, 500],
  ])('%s', (_, pushesState, at, seconds) => {
    expect(timerSecondsOf({ device: device({}), snapshot: running, snapshotAtMs: at, pushesState, nowMs: T0 })).toBe(seconds);
  });

  test('none without device or snapshot', () => {
    expect(timerSecondsOf({ device: null, snapshot: running, snapshotAtMs: T0, pushesState: false, nowMs: T0 })).toBeNull();
    expect(timerSecondsOf({ device: device({}), snapshot: null, snapshotAtMs: T0, pushesState: true, nowMs: T0 })).toBeNull();
  });
});

test.each([
  [null, '--:--'],
  [undefined, '--:--'],
  [0, '0:00'],
  [59, '0:00'],
  [61, '0:01'],
  [3599, '0:59'],
  [3600 * 12 + 60 * 5 + 9, '12:05'],
])('drum time of %s is %s', (seconds, text) => {
  expect(formatDrumTime(seconds)).toBe(text);
});

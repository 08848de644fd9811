import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fieldToDevice } from '../devices/color-picker-math';
import { BacklightBench, CHASE_STEP_MS, LED_FAILED, litOpacity, OFF, REPAINT_DELAY_MS, type BenchView } from './backlight-bench';
import { DEFAULT_TEST_COLOR } from './backlight-test-page';

const KEYS = Array.from({ length: 88 }, (_, i) => ({ row: Math.floor(i / 17), col: i % 17 }));
const RED = { h: 13, s: 207, v: 179 };

function bench({ failAt = new Set<string>(), failAll = false } = {}) {
  const calls: string[] = [];
  let view: BenchView = { lit: new Set(), chasing: false, error: null };
  const b = new BacklightBench(
    {
      set: async (row, col, c) => {
        calls.push(`set ${row},${col} ${c.v}`);
        if (failAt.has(`${row},${col}`)) throw new Error('refused');
      },
      setAll: async (c) => {
        calls.push(`all ${c.v}`);
        if (failAll) throw new Error('refused');
      },
    },
    KEYS,
    RED,
    (v) => (view = v),
  );
  return { b, calls, view: () => view };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('keyboard backlight test', () => {
  it('sends the default colour in device units and draws lit keys by brightness', () => {
    expect(fieldToDevice(DEFAULT_TEST_COLOR)).toEqual({ h: 13, s: 207, v: 179 });
    expect([litOpacity(0), litOpacity(70), litOpacity(100)].map((x) => +x.toFixed(3))).toEqual([0.12, 0.456, 0.6]);
  });

  it('lights a key only when its command succeeded, and says so when it did not', async () => {
    const { b, view } = bench({ failAt: new Set(['0,1']) });
    await b.toggle(0);
    await b.toggle(1);
    expect([...view().lit]).toEqual([0]);
    expect(view().error).toBe(LED_FAILED);
    expect(console.error).toHaveBeenCalledWith('[backlight] LED command failed:', expect.any(Error));
    await b.toggle(0);
    expect(view()).toMatchObject({ lit: new Set(), error: null });
  });

  it('inverts per key, keeping only the keys that lit', async () => {
    const { b, view } = bench({ failAt: new Set(['0,2']) });
    await b.toggle(0);
    await b.invert();
    expect(view().lit.size).toBe(86);
    expect(view().lit.has(0) || view().lit.has(2)).toBe(false);
  });

  it('empties the board when all-on fails', async () => {
    const { b, view } = bench({ failAll: true });
    await b.toggle(3);
    await b.allOn();
    expect(view().lit.size).toBe(0);
  });

  it('chases in 88 steps of 90 ms and ends with only the first key lit', async () => {
    const { b, calls, view } = bench();
    await b.startChase();
    expect(view()).toMatchObject({ lit: new Set([0]), chasing: true });
    await vi.advanceTimersByTimeAsync(CHASE_STEP_MS * 87);
    expect(view()).toMatchObject({ lit: new Set([87]), chasing: true });
    await vi.advanceTimersByTimeAsync(CHASE_STEP_MS);
    expect(view()).toMatchObject({ lit: new Set([0]), chasing: false });
    expect(calls.filter((c) => c.endsWith(' 179'))).toHaveLength(89);
    expect(calls.slice(-2)).toEqual(['set 5,2 0', 'set 0,0 179']);
    await vi.advanceTimersByTimeAsync(CHASE_STEP_MS * 5);
    expect(calls).toHaveLength(1 + 88 * 2);
  });

  it('repaints 120 ms after the last colour change, never while chasing', async () => {
    const { b, calls, view } = bench({ failAt: new Set(['0,5']) });
    await b.toggle(4);
    await b.toggle(6);
    calls.length = 0;
    b.setColor({ h: 0, s: 0, v: 100 });
    await vi.advanceTimersByTimeAsync(REPAINT_DELAY_MS - 20);
    b.setColor({ h: 0, s: 0, v: 120 });
    await vi.advanceTimersByTimeAsync(REPAINT_DELAY_MS - 1);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.sort()).toEqual(['set 0,4 120', 'set 0,6 120']);

    await b.allOn();
    calls.length = 0;
    b.setColor(RED);
    await vi.advanceTimersByTimeAsync(REPAINT_DELAY_MS);
    expect(calls).toEqual(['all 179']);

    await b.startChase();
    calls.length = 0;
    b.setColor({ h: 0, s: 0, v: 50 });
    await vi.advanceTimersByTimeAsync(REPAINT_DELAY_MS);
    // one chase step (the last key off, the next on) and no repaint of its own
    expect(calls).toEqual(['set 0,0 0', 'set 0,1 50']);
    expect(view().chasing).toBe(true);
  });

  it('turns the board off when the page goes, only if the test lit something', async () => {
    const idle = bench();
    idle.b.dispose();
    expect(idle.calls).toEqual([]);
    const used = bench();
    await used.b.toggle(0);
    used.b.dispose();
    expect(used.calls.at(-1)).toBe(`all ${OFF.v}`);
  });
});

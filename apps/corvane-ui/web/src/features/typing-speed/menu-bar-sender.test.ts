import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { MenuBarSender, menuBarValue } from './menu-bar-sender';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function sender() {
  const sent: [number, number | null][] = [];
  const start = Date.now();
  const s = new MenuBarSender(async (wpm) => void sent.push([Date.now() - start, wpm]));
  return { s, sent };
}

describe('MenuBarSender', () => {
  test('readings every 100 ms reach the host at most every 250 ms, the last one always', () => {
    const { s, sent } = sender();
    for (const wpm of [10, 20, 30, 40, 50, 60]) {
      s.update(wpm);
      vi.advanceTimersByTime(100);
    }
    vi.advanceTimersByTime(1000);
    expect(sent).toEqual([
      [0, 10],
      [250, 30],
      [500, 50],
      [750, 60],
    ]);
  });

  test('A sent, then B and A within 250 ms: nothing more is sent', () => {
    const { s, sent } = sender();
    s.update(42);
    vi.advanceTimersByTime(50);
    s.update(43);
    vi.advanceTimersByTime(50);
    s.update(42);
    vi.advanceTimersByTime(1000);
    expect(sent).toEqual([[0, 42]]);
  });

  test('the same value is never sent twice; null clears; teardown sends null once and nothing after', () => {
    const { s, sent } = sender();
    s.update(null);
    s.update(7);
    vi.advanceTimersByTime(300);
    s.update(7);
    s.update(null);
    vi.advanceTimersByTime(300);
    s.update(9);
    s.close();
    s.close();
    s.update(11);
    vi.advanceTimersByTime(1000);
    expect(sent).toEqual([
      [0, 7],
      [300, null],
      [600, 9],
      [600, null],
    ]);
  });

  test('a failed send is ignored', async () => {
    const s = new MenuBarSender(() => Promise.reject(new Error('no tray')));
    s.update(5);
    s.close();
    await vi.runAllTimersAsync();
  });

  test.each([
    [0, null],
    [0.4, null],
    [0.5, 1],
    [86.6, 87],
    [Number.NaN, null],
  ])('the value of %s is %s', (wpm, value) => {
    expect(menuBarValue(wpm)).toBe(value);
  });
});

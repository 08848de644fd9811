import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { limitNotices } from './device-live-sections';
import { holdRepeat, LatestWriter } from './latest-writer';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function deferredSender() {
  const sent: number[] = [];
  const answers: Array<(v: number) => void> = [];
  const send = (v: number) => {
    sent.push(v);
    return new Promise<number>((resolve) => answers.push(resolve));
  };
  return { sent, answers, send };
}

describe('settings writes', () => {
  it('never overlap: three quick changes send the first and the newest', async () => {
    const { sent, answers, send } = deferredSender();
    const done: Array<[number, number]> = [];
    const writer = new LatestWriter(send, (v, a) => done.push([v, a]), () => {});
    writer.write(1);
    writer.write(2);
    writer.write(3);
    expect(sent).toEqual([1]);
    answers[0]!(10);
    await vi.runAllTimersAsync();
    expect(sent).toEqual([1, 3]);
    answers[1]!(30);
    await vi.runAllTimersAsync();
    expect(done).toEqual([
      [1, 10],
      [3, 30],
    ]);
  });

  it('sends the waiting record after a failure and drops answers after closing', async () => {
    const failures: unknown[] = [];
    const done: number[] = [];
    let calls = 0;
    const writer = new LatestWriter(
      async (v: number) => {
        calls++;
        if (v === 1) throw new Error('device busy');
        return v;
      },
      (v) => done.push(v),
      (_v, e) => failures.push((e as Error).message),
    );
    writer.write(1);
    writer.write(2);
    await vi.runAllTimersAsync();
    expect([failures, done, calls]).toEqual([['device busy'], [2], 2]);
    writer.write(3);
    writer.close();
    await vi.runAllTimersAsync();
    expect(done).toEqual([2]);
  });

  it('tells of a brightness the device cut to its limit while the switch agrees', () => {
    const sent = { backlight_enabled: true, backlight_brightness: 9, kbd_backlight_enabled: true, kbd_backlight_brightness: 6 };
    expect(limitNotices(sent, { ...sent, backlight_brightness: 7, kbd_backlight_brightness: 5 })).toEqual([
      { status: 'info', text: 'Brightness set to 7, the device’s limit.' },
      { status: 'info', text: 'Keyboard brightness set to 5, the device’s limit.' },
    ]);
    expect(limitNotices(sent, { ...sent, backlight_brightness: 7, backlight_enabled: false })).toEqual([]);
    expect(limitNotices(sent, sent)).toEqual([]);
  });
});

describe('stepper hold', () => {
  it('steps at once, then after 400 ms every 80 ms until released', () => {
    const steps: number[] = [];
    const release = holdRepeat(() => steps.push(Date.now()));
    const start = Date.now();
    vi.advanceTimersByTime(399);
    expect(steps.length).toBe(1);
    vi.advanceTimersByTime(1 + 80 * 2);
    expect(steps.map((t) => t - start)).toEqual([0, 400, 480, 560]);
    release();
    vi.advanceTimersByTime(1000);
    expect(steps.length).toBe(4);
  });
});

import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { SharedDeviceStreams } from '../../daemon/shared-device-stream';
import { EMPTY_RATE } from './rate';
import { RateFeeds } from './rate-feed';
import { typingSpeedStatus } from './typing-speed-status';
import { useKeyPressFeed, useRate, type RateDevice } from './use-rate';

const T = 1_700_000_000_000;
const tallowmere: RateDevice = { device_id: 't1', capability_names: ['keycode-stream'] };

function fakeService() {
  const subscribed: string[] = [];
  const unsubscribed: string[] = [];
  const listeners = new Map<string, (event: unknown) => void>();
  const open = (stream: string) => async (id: string, on: (event: unknown) => void) => {
    subscribed.push(`${stream}:${id}`);
    listeners.set(`${stream}:${id}`, on);
    return async () => {
      unsubscribed.push(`${stream}:${id}`);
      listeners.delete(`${stream}:${id}`);
    };
  };
  const streams = new SharedDeviceStreams({ 'device.keyPresses': open('device.keyPresses'), 'device.keycodes': open('device.keycodes') });
  const feeds = new RateFeeds(streams);
  const press = (code = 4, stream = 'device.keycodes:t1') => act(() => listeners.get(stream)!({ pressed: true, code }));
  return { feeds, subscribed, unsubscribed, press, streams };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('useKeyPressFeed', () => {
  test('two views share one subscription, released with the last view', async () => {
    const service = fakeService();
    const a = renderHook(() => useKeyPressFeed(tallowmere, service.feeds, 1));
    const b = renderHook(() => useKeyPressFeed(tallowmere, service.feeds, 1));
    expect(a.result.current).toEqual({ supported: true });
    expect(service.subscribed).toEqual(['device.keycodes:t1']);
    a.unmount();
    await act(async () => {});
    expect(service.unsubscribed).toEqual([]);
    b.unmount();
    await act(async () => {});
    expect(service.unsubscribed).toEqual(['device.keycodes:t1']);
  });

  test('a new connection epoch acquires the feed again', async () => {
    const service = fakeService();
    const { rerender } = renderHook(({ epoch }) => useKeyPressFeed(tallowmere, service.feeds, epoch), { initialProps: { epoch: 1 } });
    rerender({ epoch: 2 });
    await act(async () => {});
    expect(service.subscribed).toEqual(['device.keycodes:t1', 'device.keycodes:t1']);
    expect(service.unsubscribed).toEqual(['device.keycodes:t1']);
  });

  test('a device with neither stream is not supported and subscribes nothing', () => {
    const service = fakeService();
    const { result } = renderHook(() => useKeyPressFeed({ device_id: 'old', capability_names: [] }, service.feeds, 1));
    expect(result.current).toEqual({ supported: false });
    expect(service.subscribed).toEqual([]);
  });
});

describe('useRate', () => {
  test('ticks every 100 ms after a press and stops once the reading has decayed', async () => {
    const service = fakeService();
    renderHook(() => useKeyPressFeed(tallowmere, service.feeds, 1));
    await act(async () => {});
    const { result } = renderHook(() => useRate('t1', service.feeds));
    expect(result.current).toEqual(EMPTY_RATE);
    for (let i = 0; i < 10; i++) {
      service.press();
      await act(async () => void vi.advanceTimersByTime(100));
    }
    expect(result.current).toMatchObject({ typing: true, sessionWords: 2, pulseToken: 2 });
    expect(result.current.wpm).toBeCloseTo(((10 / 5) * 60_000) / 1500, 6);
    await act(async () => void vi.advanceTimersByTime(1000));
    expect(result.current.typing).toBe(false);
    await act(async () => void vi.advanceTimersByTime(10_000));
    expect(result.current.wpm).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    service.press(259);
    expect(vi.getTimerCount()).toBe(0);
    service.press();
    expect(vi.getTimerCount()).toBe(1);
  });

  test('no device reads the empty snapshot', () => {
    const { result } = renderHook(() => useRate(null, fakeService().feeds));
    expect(result.current).toEqual(EMPTY_RATE);
  });
});

describe('typingSpeedStatus', () => {
  const rate = (typing: boolean, sessionWords: number) => ({ typing, sessionWords });
  test.each([
    [null, true, rate(true, 3), 0, { kind: 'no-device', status: 'No Tallowmere', label: 'No Tallowmere connected' }],
    [tallowmere, false, rate(true, 3), 0, { kind: 'unsupported', status: 'Needs newer firmware', label: 'Typing speed needs newer firmware' }],
    [tallowmere, true, rate(true, 0), 87, { kind: 'live', status: 'Live', label: '87 words per minute' }],
    [tallowmere, true, rate(false, 12), 3, { kind: 'live', status: 'Idle', label: '3 words per minute' }],
    [tallowmere, true, rate(false, 0), 0, { kind: 'live', status: null, label: '0 words per minute' }],
  ])('%j supported %s %j %s wpm', (device, supported, r, wpm, expected) => {
    expect(typingSpeedStatus(device, supported, r, wpm)).toEqual(expected);
  });
});

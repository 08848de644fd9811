import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { SharedDeviceStreams } from '../../daemon/shared-device-stream';
import { useHeldKeys, type HeldKeysDevice } from './held-keys';

function fakeStreams() {
  const listeners = new Map<string, (event: unknown) => void>();
  const opens: string[] = [];
  const closes: string[] = [];
  const open = (stream: string) => async (deviceId: string, on: (event: unknown) => void) => {
    opens.push(`${stream}:${deviceId}`);
    listeners.set(`${stream}:${deviceId}`, on);
    return async () => {
      closes.push(`${stream}:${deviceId}`);
    };
  };
  const streams = new SharedDeviceStreams({ 'device.keyPresses': open('device.keyPresses'), 'device.keycodes': open('device.keycodes') });
  const emit = (key: string, event: unknown) => act(() => listeners.get(key)!(event));
  return { streams, opens, closes, emit };
}

const tallowmere: HeldKeysDevice = { device_id: 't1', capability_names: ['matrix-subscribe'] };
const writer: HeldKeysDevice = { device_id: 'w1', capability_names: ['keycode-stream'] };

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('useHeldKeys', () => {
  test('a press lights its key until the release, or until it expires', async () => {
    const f = fakeStreams();
    const { result } = renderHook(() => useHeldKeys(tallowmere, 'tallowmere', { streams: f.streams }));
    await act(async () => {});
    f.emit('device.keyPresses:t1', { row: 2, col: 0, pressed: true });
    f.emit('device.keyPresses:t1', { row: 2, col: 1, pressed: true });
    expect(result.current).toEqual(['qwe-tab', 'qwe-q']);
    f.emit('device.keyPresses:t1', { row: 2, col: 1, pressed: false });
    expect(result.current).toEqual(['qwe-tab']);
    act(() => vi.advanceTimersByTime(2000));
    expect(result.current).toEqual(['qwe-tab']);
    act(() => vi.advanceTimersByTime(250));
    expect(result.current).toEqual([]);
  });

  test('matrix extras light nothing', async () => {
    const f = fakeStreams();
    const { result } = renderHook(() => useHeldKeys(tallowmere, 'tallowmere', { streams: f.streams }));
    await act(async () => {});
    for (const [row, col] of [[3, 14], [3, 13], [5, 16], [12, 5], [9, 9]]) f.emit('device.keyPresses:t1', { row, col, pressed: true });
    expect(result.current).toEqual([]);
  });

  test('two listeners share one subscription, which ends with the last', async () => {
    const f = fakeStreams();
    const a = renderHook(() => useHeldKeys(tallowmere, 'tallowmere', { streams: f.streams }));
    const b = renderHook(() => useHeldKeys(tallowmere, 'tallowmere', { streams: f.streams }));
    await act(async () => {});
    f.emit('device.keyPresses:t1', { row: 0, col: 0, pressed: true });
    expect([a.result.current, b.result.current]).toEqual([['fn-escape'], ['fn-escape']]);
    a.unmount();
    expect(f.closes).toEqual([]);
    b.unmount();
    await act(async () => {});
    expect([f.opens, f.closes]).toEqual([['device.keyPresses:t1'], ['device.keyPresses:t1']]);
  });

  test('no subscription without the capability', async () => {
    const f = fakeStreams();
    renderHook(() => useHeldKeys({ device_id: 't1', capability_names: ['keycode-stream'] }, 'tallowmere', { streams: f.streams }));
    renderHook(() => useHeldKeys({ device_id: 'w1', capability_names: [] }, 'writing', { streams: f.streams }));
    await act(async () => {});
    expect(f.opens).toEqual([]);
  });

  test('writing devices report X11 codes; panel presses set the panel', async () => {
    const f = fakeStreams();
    const onPanel = vi.fn();
    const { result } = renderHook(() => useHeldKeys(writer, 'writing', { streams: f.streams, onPanel }));
    await act(async () => {});
    f.emit('device.keycodes:w1', { code: 16, pressed: true });
    f.emit('device.keycodes:w1', { code: 260, pressed: true });
    f.emit('device.keycodes:w1', { code: 256, pressed: false });
    expect(result.current).toEqual([24, 268]);
    expect(onPanel.mock.calls).toEqual([['folder', 1]]);
  });

  test('a new device or connection epoch starts with nothing held', async () => {
    const f = fakeStreams();
    const { result, rerender } = renderHook(({ epoch }) => useHeldKeys(tallowmere, 'tallowmere', { streams: f.streams, epoch }), { initialProps: { epoch: 1 } });
    await act(async () => {});
    f.emit('device.keyPresses:t1', { row: 2, col: 0, pressed: true });
    rerender({ epoch: 2 });
    expect(result.current).toEqual([]);
  });
});

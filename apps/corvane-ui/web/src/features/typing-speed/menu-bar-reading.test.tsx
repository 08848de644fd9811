import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { daemonValue } from '../../app/daemon-fixture';
import { DaemonContext, type DeviceRecord } from '../../app/daemon-seam';
import type { TypingSpeedSettings } from '../../daemon/settings-values';
import { MenuBarReading } from './menu-bar-reading';
import { RateFeeds } from './rate-feed';

const tallowmere: DeviceRecord = { device_id: 't1', family: 'tallowmere', capability_names: ['matrix-subscribe'] };

function harness(os: string, settings: TypingSpeedSettings) {
  const sent: (number | null)[] = [];
  let listener: ((event: unknown) => void) | null = null;
  const feeds = new RateFeeds({
    acquire: (_stream, _id, on) => {
      listener = on;
      return () => (listener = null);
    },
  });
  // A settings source of its own per test, so the page-wide store cache does not carry over.
  const source = { get: async () => settings, set: async () => null };
  const view = render(
    <DaemonContext.Provider value={daemonValue({ devices: [tallowmere], activeDeviceId: 't1', connectEpoch: 1 })}>
      <MenuBarReading hostOs={async () => os} settings={source} send={async (wpm) => void sent.push(wpm)} feeds={feeds} />
    </DaemonContext.Provider>,
  );
  const typeFor = async (ms: number) => {
    for (let t = 0; t < ms; t += 100) {
      act(() => listener?.({ pressed: true }));
      await act(async () => void vi.advanceTimersByTime(100));
    }
  };
  return { sent, view, typeFor, subscribed: () => listener !== null };
}

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('MenuBarReading', () => {
  test('on Linux it never sends, not even at teardown, and holds no feed', async () => {
    const h = harness('linux', { widget: false, menu_bar: true });
    await act(async () => void vi.advanceTimersByTime(100));
    await h.typeFor(2000);
    h.view.unmount();
    await act(async () => void vi.advanceTimersByTime(1000));
    expect(h.sent).toEqual([]);
    expect(h.subscribed()).toBe(false);
  });

  test('on macOS with the reading on it sends whole words per minute, at most every 250 ms, and null once at teardown', async () => {
    const h = harness('macos', { widget: false, menu_bar: true });
    await act(async () => void vi.advanceTimersByTime(100));
    expect(h.subscribed()).toBe(true);
    await h.typeFor(3000);
    expect(h.sent.length).toBeGreaterThan(2);
    expect(h.sent.length).toBeLessThanOrEqual(3000 / 250 + 1);
    expect(h.sent.every((v) => v === null || (Number.isInteger(v) && v > 0))).toBe(true);
    expect(h.sent.some((v) => v !== null && v > 50)).toBe(true);
    for (let i = 1; i < h.sent.length; i++) expect(h.sent[i]).not.toBe(h.sent[i - 1]);
    for (let i = 0; i < 100; i++) await act(async () => void vi.advanceTimersByTime(200));
    expect(h.sent.at(-1)).toBeNull();
    const before = h.sent.length;
    h.view.unmount();
    expect(h.sent.slice(before)).toEqual([null]);
  });

  test('on macOS with the reading off it sends nothing while typing, and null at teardown', async () => {
    const h = harness('macos', { widget: false, menu_bar: false });
    await act(async () => void vi.advanceTimersByTime(100));
    await h.typeFor(1000);
    expect(h.sent).toEqual([]);
    h.view.unmount();
    expect(h.sent).toEqual([null]);
  });
});

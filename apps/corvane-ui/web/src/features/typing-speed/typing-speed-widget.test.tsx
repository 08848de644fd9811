import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { daemonValue } from '../../app/daemon-fixture';
import { DaemonContext, type DeviceRecord } from '../../app/daemon-seam';
import type { TypingSpeedSettings } from '../../daemon/settings-values';
import { RateFeeds } from './rate-feed';
import { TypingSpeedWidget } from './typing-speed-widget';

const tallowmere: DeviceRecord = { device_id: 't1', family: 'tallowmere', capability_names: ['matrix-subscribe'] };

beforeEach(() => {
  vi.stubGlobal('requestAnimationFrame', () => 0);
  vi.stubGlobal('cancelAnimationFrame', () => {});
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function renderWidget(settings: TypingSpeedSettings) {
  const acquired: string[] = [];
  const feeds = new RateFeeds({
    acquire: (stream, id) => {
      acquired.push(`${stream}:${id}`);
      return () => acquired.splice(acquired.indexOf(`${stream}:${id}`), 1);
    },
  });
  const written: Partial<TypingSpeedSettings>[] = [];
  let current = settings;
  // A source of its own per test, so the page-wide store cache does not carry over.
  const source = {
    get: async () => current,
    set: async (value: TypingSpeedSettings) => void (current = value),
    patch: async (change: Partial<TypingSpeedSettings>) => {
      written.push(change);
      current = { ...current, ...change };
    },
  };
  render(
    <DaemonContext.Provider value={daemonValue({ devices: [tallowmere], activeDeviceId: 't1', connectEpoch: 1, dataFreshness: 'connecting' })}>
      <TypingSpeedWidget outline settings={source} feeds={feeds} />
    </DaemonContext.Provider>,
  );
  return { acquired, written };
}

describe('TypingSpeedWidget', () => {
  test('follows the Tallowmere while the widget is on; the close button writes it off and the feed is released', async () => {
    const w = renderWidget({ widget: true, menu_bar: true });
    await act(async () => {});
    expect(w.acquired).toEqual(['device.keyPresses:t1']);
    expect(screen.getByTestId('widget-status').textContent).toBe('Connecting…');
    expect(screen.getByRole('img', { name: '0 words per minute' })).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Hide typing speed widget' })));
    expect(w.written).toEqual([{ widget: false }]);
    expect(w.acquired).toEqual([]);
  });

  test('with the widget off it follows no device', async () => {
    const w = renderWidget({ widget: false, menu_bar: true });
    await act(async () => {});
    expect(w.acquired).toEqual([]);
  });

  test('the close button lies outside the drag layer, and the card has the outline edge', () => {
    renderWidget({ widget: true, menu_bar: true });
    const layer = screen.getByTestId('widget-drag-region');
    const close = screen.getByRole('button', { name: 'Hide typing speed widget' });
    expect(layer.contains(close)).toBe(false);
    const card = layer.parentElement!;
    expect(card.dataset['outline']).toBe('true');
    expect(card.style.borderRadius).toBe('20px');
    expect(card.style.padding).toBe('16px 20px 18px');
  });
});

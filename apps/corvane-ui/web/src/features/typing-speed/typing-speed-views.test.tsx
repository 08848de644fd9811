import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { daemonValue } from '../../app/daemon-fixture';
import { DaemonContext, type DeviceRecord } from '../../app/daemon-seam';
import { EMPTY_RATE } from './rate';
import { RateFeeds } from './rate-feed';
import { RAIL_EXPANDED_KEY, readRailExpanded, TypingSpeedRailPanel } from './typing-speed-panels';
import { deviceBadge, followedTallowmere, odometerText, pageSubtitle, rateLine } from './typing-speed-texts';

vi.mock('@tanstack/react-router', () => ({
  Link: ({ to, children, className }: { to: string; children: ReactNode; className?: string }) => (
    <a href={`#${to}`} className={className}>
      {children}
    </a>
  ),
}));

const T = 1_700_000_000_000;
const tallowmere: DeviceRecord = { device_id: 't1', family: 'tallowmere', display_name: 'Desk', capability_names: ['keycode-stream'] };

describe('texts', () => {
  test.each([
    [12_345, '00,012,345'],
    [12_345.9, '00,012,345'],
    [-5, '00,000,000'],
    [123_456_789, '23,456,789'],
    [null, undefined],
    [Number.NaN, undefined],
  ])('odometer of %s is %s', (count, text) => {
    expect(odometerText(count)).toBe(text);
  });

  test.each([
    [{ device: null }, 'Not connected. The dial follows the Tallowmere while typing.'],
    [{ supported: false, wordCounterRunning: true }, 'Desk · this firmware can’t stream key presses, update it to see typing speed · word counter running'],
    [{}, 'Desk · nothing typed yet this session'],
    [{ started: T - 65_000, wordCounterRunning: false }, 'Desk · session started 1:05 ago · word counter paused'],
    [{ started: T - 3_725_000 }, 'Desk · session started 1:02:05 ago'],
    [{ device: { ...tallowmere, display_name: '' } }, 'Tallowmere · nothing typed yet this session'],
  ] as const)('subtitle %j', (over, text) => {
    const o = over as { device?: DeviceRecord | null; supported?: boolean; started?: number; wordCounterRunning?: boolean };
    expect(
      pageSubtitle({
        device: o.device === undefined ? tallowmere : o.device,
        supported: o.supported ?? true,
        rate: { sessionStartedAt: o.started ?? null },
        wordCounterRunning: o.wordCounterRunning ?? null,
        now: T,
      }),
    ).toBe(text);
  });

  test('rate line and badge', () => {
    expect(rateLine(false, EMPTY_RATE)).toBe('no device');
    expect(rateLine(true, { peakWpm: null, averageWpm: null, sessionWords: 12 })).toBe('now · 12 words this session');
    expect(rateLine(true, { peakWpm: 119.6, averageWpm: 40.4, sessionWords: 1234 }, (n) => n.toLocaleString('en-US'))).toBe(
      'now · peak 120 · average 40 · 1,234 words this session',
    );
    expect(deviceBadge({ ...tallowmere, transport: 'ble', ble_slot: 1, serial: 'TM-1', firmware_version: '1.2', motor_firmware_version: '0.9' })).toEqual({
      active: 'Active · BLE slot 2',
      identity: 'TM-1 · primary v1.2 · motor v0.9',
    });
    expect(deviceBadge({ ...tallowmere, transport: 'usb' })).toEqual({ active: 'Active · USB', identity: '' });
  });

  test('the followed device is the active Tallowmere, else any Tallowmere', () => {
    const nimbo: DeviceRecord = { device_id: 'n1', family: 'nimbo' };
    const other = { ...tallowmere, device_id: 't2' };
    expect(followedTallowmere([nimbo, tallowmere, other], 't2')).toBe(other);
    expect(followedTallowmere([nimbo, tallowmere], 'n1')).toBe(tallowmere);
    expect(followedTallowmere([nimbo], 'n1')).toBeNull();
  });
});

describe('TypingSpeedRailPanel', () => {
  beforeEach(() => {
    vi.stubGlobal('requestAnimationFrame', () => 0);
    vi.stubGlobal('cancelAnimationFrame', () => {});
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  const streams = { acquire: () => () => {} };
  function renderPanel(storage: Pick<Storage, 'getItem' | 'setItem'> | null, devices: DeviceRecord[] = [tallowmere], deviceId?: string | null) {
    return render(
      <DaemonContext.Provider value={daemonValue({ devices, activeDeviceId: devices[0]?.device_id ?? null })}>
        <TypingSpeedRailPanel feeds={new RateFeeds(streams)} storage={storage} deviceId={deviceId} />
      </DaemonContext.Provider>,
    );
  }
  const memory = (initial: Record<string, string> = {}) => {
    const items = new Map(Object.entries(initial));
    return { items, getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) };
  };

  test.each([
    [null, true],
    ['1', true],
    ['0', false],
    ['yes', true],
  ])('stored %s reads expanded %s', (stored, expanded) => {
    expect(readRailExpanded(memory(stored === null ? {} : { [RAIL_EXPANDED_KEY]: stored }))).toBe(expanded);
  });

  test('unreadable storage counts as expanded', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {},
    };
    expect(readRailExpanded(broken)).toBe(true);
    renderPanel(broken);
    expect(screen.getByRole('button', { name: /TYPING SPEED/ }).getAttribute('aria-expanded')).toBe('true');
  });

  test('expanded by default with the mini dial and the link; the toggle collapses it and keeps the choice', () => {
    const storage = memory();
    renderPanel(storage);
    expect(screen.getByRole('img', { name: '0 words per minute' })).toBeTruthy();
    expect(screen.getByText('Full view →').getAttribute('href')).toBe('#/typing-speed');
    expect(screen.getByText('— peak · — avg')).toBeTruthy();
    expect(screen.getByTestId('typing-speed-mini-value').getAttribute('data-subdued')).toBe('true');
    act(() => fireEvent.click(screen.getByRole('button', { name: /TYPING SPEED/ })));
    expect(storage.items.get(RAIL_EXPANDED_KEY)).toBe('0');
    expect(screen.queryByRole('img')).toBeNull();
    expect(screen.getByRole('button', { name: /TYPING SPEED/ }).textContent).toBe('TYPING SPEED▸');
  });

  test('without a device it is disabled and shows "—"', () => {
    renderPanel(memory(), [tallowmere], null);
    const toggle = screen.getByRole('button', { name: /TYPING SPEED/ }) as HTMLButtonElement;
    expect(toggle.disabled).toBe(true);
    expect(toggle.textContent).toBe('TYPING SPEED—');
    expect(screen.queryByRole('img')).toBeNull();
  });

  test('a device that cannot stream presses shows "—" and the firmware label', () => {
    renderPanel(memory(), [{ ...tallowmere, capability_names: [] }]);
    expect(screen.getByRole('img', { name: 'Typing speed needs newer firmware' })).toBeTruthy();
    expect(screen.getByTestId('typing-speed-mini-value').textContent).toBe('—');
  });
});

import { describe, expect, it } from 'vitest';
import { consumePairIntent, requestPairing } from './pair-intent';
import {
  absoluteTime,
  firstChosen,
  pairingWindowClosed,
  pairTarget,
  readSlots,
  relativeTime,
  slotHost,
  slotLegend,
  slotStatus,
  slotViewState,
  stateColor,
  legendTone,
  type Slot,
} from './slot-view';
import { slot } from './slot-fixture';


const NOW = Date.UTC(2026, 5, 30, 12, 0);
const HOUR = 3_600_000;

describe('slot view state', () => {
  it.each([
    ['active and failed', slot(1, { active: true, state: 'failed' }), null, 'active'],
    ['active and forgotten', slot(1, { active: true, likely_forgotten: true }), null, 'active'],
    ['forgotten and connected', slot(1, { likely_forgotten: true, state: 'connected' }), null, 'forgotten'],
    ['connected', slot(2, { state: 'connected' }), null, 'connected'],
    ['paired but not connected', slot(2, { state: 'paired-but-not-connected' }), null, 'paired'],
    ['pairing', slot(2, { state: 'pairing-in-progress' }), null, 'pairing'],
    ['pairing, cancelled here', slot(2, { state: 'pairing-in-progress' }), 2, 'empty'],
    ['pairing, another slot cancelled', slot(2, { state: 'pairing-in-progress' }), 3, 'pairing'],
    ['failed', slot(3, { state: 'failed' }), null, 'failed'],
    ['unknown state', slot(3, { state: 'sleeping' }), null, 'empty'],
  ])('%s', (_name, s, cancelled, view) => {
    expect(slotViewState(s, cancelled)).toBe(view);
  });

  it.each([
    [slot(0, { active: true }), 'This computer', 'Active', '#2FA84F', 'strong'],
    [slot(0, { state: 'connected' }), 'This computer', 'Connected', '#E6E1D3', 'strong'],
    [slot(1, { state: 'connected', host_name: 'desk' }), 'desk', 'Connected', '#3B82F6', 'strong'],
    [slot(1, { state: 'paired-but-not-connected', last_seen_ms: NOW - 1.5 * HOUR }), 'Paired host', 'Paired · 2 h ago', '#E0A23C', 'strong'],
    [slot(2, { state: 'pairing-in-progress' }), 'Empty', 'Pairing…', '#22D3EE', 'strong'],
    [slot(2, { likely_forgotten: true, host_name: 'ipad' }), 'ipad', 'Host may have removed the pairing. Re-pair.', '#DA231B', 'subtle'],
    [slot(3, { state: 'failed' }), 'Paired host', 'Pairing failed', '#DA231B', 'subtle'],
    [slot(3), 'Empty', '', '#DA231B', 'subtle'],
  ])('row of %j', (s, host, status, color, tone) => {
    const view = slotViewState(s);
    expect([slotHost(s, view), slotStatus(s, view, NOW), stateColor(view, s.kind), legendTone(view)]).toEqual([host, status, color, tone]);
  });

  it.each([
    [0, { bottom: '`', top: '~' }],
    [1, { bottom: '1', top: '!' }],
    [2, { bottom: '2', top: '@' }],
    [3, { bottom: '3', top: '#' }],
    [7, { bottom: '7', top: '' }],
    [-1, { bottom: '-1', top: '' }],
  ])('legend of slot %i', (index, legend) => {
    expect(slotLegend(index)).toEqual(legend);
  });

  it('reads slots from an answer, keeping the device’s texts as they came and dropping rows without an index', () => {
    expect(readSlots({ slots: [{ slot_index: 1, state: 'connected', host_name: '<img src=x onerror=alert(1)>', signal_dbm: 'x' }, { state: 'empty' }, null] })).toEqual([
      slot(1, { state: 'connected', host_name: '<img src=x onerror=alert(1)>' }),
    ]);
    expect(readSlots(null)).toEqual([]);
  });
});

describe('times', () => {
  it.each([
    [30_000, 'just now'],
    [59 * 60_000, '59 min ago'],
    [90 * 60_000, '2 h ago'],
    [23 * HOUR, '23 h ago'],
    [26 * HOUR, 'yesterday'],
    [36 * HOUR, '2 days ago'],
    [13 * 24 * HOUR, '13 days ago'],
    [20 * 24 * HOUR, 'Jun 10'],
  ])('%i ms ago reads %s', (ago, textValue) => {
    expect(relativeTime(NOW - ago, NOW, 'en-US')).toBe(textValue);
  });

  it.each([
    [Date.UTC(2026, 0, 5, 7, 4), 'UTC', '2026-01-05 07:04 UTC'],
    [Date.UTC(2026, 0, 5, 7, 4), 'America/New_York', '2026-01-05 02:04 EST'],
    [Date.UTC(2026, 6, 5, 23, 30), 'America/New_York', '2026-07-05 19:30 EDT'],
    [Date.UTC(2026, 11, 31, 23, 59), 'Asia/Tokyo', '2027-01-01 08:59 GMT+9'],
  ])('absolute time of %i in %s', (ms, zone, textValue) => {
    expect(absoluteTime(ms, zone)).toBe(textValue);
  });

  it('has a dash for no time at all', () => {
    expect([relativeTime(null, NOW), absoluteTime(null)]).toEqual(['—', '—']);
  });
});

describe('choosing and pairing', () => {
  it.each([
    ['the first with details', [slot(0), slot(1), slot(2, { state: 'paired-but-not-connected' })], 2],
    ['the first slot when none has details', [slot(0), slot(1, { state: 'pairing-in-progress' })], 0],
    ['none without slots', [], null],
  ])('opens on %s', (_name, slots, chosen) => {
    expect(firstChosen(slots, null)).toBe(chosen);
  });

  it.each([
    ['slot 1 when it is empty', [slot(0), slot(1), slot(2)], 1],
    ['the next empty one', [slot(0, { state: 'connected' }), slot(1, { state: 'connected' }), slot(2, { state: 'failed' }), slot(3)], 3],
    ['nothing without an empty Bluetooth slot', [slot(0), slot(1, { state: 'connected' }), slot(2, { state: 'pairing-in-progress' }), slot(3, { state: 'failed' })], null],
  ])('the pair intent picks %s', (_name, slots, target) => {
    expect(pairTarget(slots)).toBe(target);
  });

  it('keeps the pair intent for one reader only', () => {
    const went: string[] = [];
    requestPairing((to) => went.push(to));
    expect([went, consumePairIntent(), consumePairIntent()]).toEqual([['/connections'], true, false]);
  });

  const pairing = [slot(0), slot(1), slot(2, { state: 'pairing-in-progress' }), slot(3)];
  it.each([
    ['ends without a bond', pairing, [slot(0), slot(1), slot(2), slot(3)], null, true],
    ['ends failed', pairing, [slot(0), slot(1), slot(2, { state: 'failed' }), slot(3)], null, true],
    ['bonds', pairing, [slot(0), slot(1), slot(2, { state: 'connected' }), slot(3)], null, false],
    ['is the cancelled slot', pairing, [slot(0), slot(1), slot(2), slot(3)], 2, false],
    ['leaves another slot pairing', pairing, [slot(0), slot(1, { state: 'pairing-in-progress' }), slot(2), slot(3)], null, false],
    ['was never open', [slot(0), slot(1)], [slot(0), slot(1)], null, false],
  ])('the closed banner when a window %s: %s', (_name, before, after, cancelled, banner) => {
    expect(pairingWindowClosed(before, after, cancelled)).toBe(banner);
  });
});

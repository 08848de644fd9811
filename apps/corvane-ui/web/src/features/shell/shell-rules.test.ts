import { describe, expect, it } from 'vitest';
import type { DeviceRecord } from '../../app/daemon-seam';
import { cardStatus, deviceStatus, deviceSubItems, activeSubItem, serviceToastOf, serviceToastText } from './rail-rules';
import { navItemOf, pageKey, redirectTarget, showsBackLink, showsRail, wrapsInColumn } from './shell-rules';

const tallowmere = (patch: Partial<DeviceRecord> = {}): DeviceRecord => ({ device_id: 't1', family: 'tallowmere', transport: 'usb', reachability: 'reachable', ...patch });
const nimbo = (patch: Partial<DeviceRecord> = {}): DeviceRecord => ({ device_id: 'n1', family: 'nimbo', transports: [{ kind: 'usb' }], reachability: 'reachable', ...patch });

describe('frame by path', () => {
  it.each([
    ['/overview', true, true, false, 'Overview'],
    ['/troubleshooting/logs', true, true, false, 'Troubleshooting'],
    ['/device-live/n1', true, true, false, null],
    ['/preferences', false, true, true, null],
    ['/about', false, true, true, null],
    ['/typing-test', false, true, true, null],
    ['/account/profile', false, false, false, null],
    ['/signin', false, true, false, null],
    ['/home', true, true, false, null],
  ])('%s: rail %s, column %s, back link %s, item %s', (path, rail, column, back, item) => {
    expect([showsRail(path), wrapsInColumn(path), showsBackLink(path), navItemOf(path)?.label ?? null]).toEqual([rail, column, back, item]);
  });

  it.each([
    ['/keymap', 't1', 'tallowmere:t1'],
    ['/macros', null, 'tallowmere:none'],
    ['/preferences', 't1', 'page'],
    ['/device-live/n1', 'n1', 'page'],
  ])('page key of %s with %s active', (path, active, key) => expect(pageKey(path, active)).toBe(key));
});

describe('redirect rule', () => {
  const base = { connected: true, devicesLoaded: true, devices: [] as DeviceRecord[] };
  it.each<[string, Partial<typeof base> & { path: string }, string | null]>([
    ['no device: a Tallowmere page goes home', { path: '/keymap' }, '/home'],
    ['a Nimbo only: to its page', { path: '/keymap', devices: [nimbo()] }, '/device-live/n1'],
    ['a Tallowmere: stays', { path: '/keymap', devices: [tallowmere()] }, null],
    ['disconnected: waits', { path: '/keymap', connected: false }, null],
    ['devices not loaded: waits', { path: '/keymap', devicesLoaded: false }, null],
    ['a page that needs no Tallowmere stays', { path: '/connections' }, null],
    ['a page outside the navigation stays', { path: '/preferences' }, null],
    ['home with a Tallowmere goes to the overview', { path: '/home', devices: [tallowmere()] }, '/overview'],
    ['home with a Nimbo, even disconnected', { path: '/home', connected: false, devices: [nimbo()] }, '/device-live/n1'],
    ['home without devices stays', { path: '/home' }, null],
  ])('%s', (_, inputs, target) => expect(redirectTarget({ ...base, ...inputs })).toBe(target));
});

describe('device status rule', () => {
  it.each<[DeviceRecord | null, boolean, boolean, string, string]>([
    [tallowmere(), true, true, 'updating', 'Updating…'],
    [tallowmere({ reachability: 'unreachable' }), false, true, 'unreachable', 'Not responding'],
    [tallowmere(), false, true, 'connected', 'Active on USB'],
    [tallowmere({ transport: 'ble', ble_slot: 2 }), false, true, 'connected', 'Active on BLE slot 3'],
    [tallowmere({ transport: 'ble', ble_slot: null }), false, true, 'connected', 'Active on Bluetooth'],
    [tallowmere({ transport: 'sendrel' }), false, true, 'connected', 'Active on Sendrel'],
    [nimbo({ transports: [{ kind: 'usb' }, { kind: 'ble' }, { kind: 'usb' }] }), false, true, 'connected', 'Connected · USB + Bluetooth'],
    [nimbo({ transports: [{ kind: 'sendrel' }] }), false, true, 'connected', 'Connected · Sendrel'],
    [null, false, true, 'searching', 'Searching…'],
    [null, false, false, 'absent', 'Offline'],
  ])('%j updating %s, service up %s: %s "%s"', (device, updating, up, kind, label) => {
    expect(deviceStatus(device, updating, up)).toEqual({ kind, label, hollow: kind === 'searching' });
  });

  it.each<[DeviceRecord | null, boolean, 'live' | 'reconnecting' | 'unavailable', string]>([
    [tallowmere(), false, 'reconnecting', 'Reconnecting…'],
    [tallowmere(), false, 'unavailable', 'Data unavailable'],
    [null, false, 'unavailable', 'Data unavailable'],
    [tallowmere({ motor_busy: true }), false, 'live', 'Working…'],
    [tallowmere({ motor_busy: true }), true, 'live', 'Updating…'],
    [nimbo({ motor_busy: true, reachability: 'unreachable' }), false, 'live', 'Connected · USB'],
    [tallowmere(), false, 'live', 'Active on USB'],
  ])('card %j updating %s while %s: "%s"', (device, updating, freshness, label) => {
    expect(cardStatus(device, updating, freshness, true).label).toBe(label);
  });
});

describe('sub-items of a writing device', () => {
  it('has drafts and keymaps by capability, and the longest matching item is active', () => {
    const device = nimbo({ capability_names: ['drafts'], capabilities: ['custom-keymaps'] });
    const items = deviceSubItems(device, (family) => family === 'nimbo');
    expect(items.map((i) => i.label)).toEqual(['Overview', 'Drafts', 'Keymaps', 'Firmware']);
    expect(activeSubItem(items, '/device-live/n1/drafts/note-1')?.label).toBe('Drafts');
    expect(activeSubItem(items, '/device-live/n1')?.label).toBe('Overview');
    expect(deviceSubItems(device, () => false).map((i) => i.label)).toEqual(['Overview', 'Drafts', 'Firmware']);
  });
});

describe('service toast text', () => {
  it.each([
    [{ title: 'Update ready!', body: 'Restart to finish.' }, 'Update ready. Restart to finish.'],
    [{ title: 'Saved.' }, 'Saved'],
    [{ title: 'Why?', body: '' }, 'Why'],
    [{ title: 'Plain', body: 'Body' }, 'Plain. Body'],
  ])('%j', (event, text) => expect(serviceToastText(serviceToastOf(event)!)).toBe(text));

  it('drops events without a title', () => expect(serviceToastOf({ body: 'x' })).toBeNull());
});

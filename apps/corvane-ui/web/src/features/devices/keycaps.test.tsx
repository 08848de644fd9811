import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DaemonContext } from '../../app/daemon-seam';
import { daemonValue } from '../../app/daemon-fixture';
import { hostOsOfSlots, legendsFor, useKeycapLegends } from './keycap-legends';
import { FOLLOW_FAILED_WARNING, KeycapProfileStore, useKeycapProfile } from './keycap-profile';
import { KeycapProfilePicker, SAVE_FAILED_CAPTION } from './keycap-profile-picker';

const D = 'tm-1';

afterEach(cleanup);

function keycapApi(options: { profile?: string | null; follows?: boolean; saves?: boolean } = {}) {
  const handlers: Array<(event: unknown) => void> = [];
  const stop = vi.fn(async () => {});
  return {
    handlers,
    stop,
    emit: (event: unknown) => act(() => handlers.forEach((h) => h(event))),
    get: vi.fn(async () => ({ profile: options.profile ?? null })),
    set: vi.fn(async () => {
      if (options.saves === false) throw new Error('device busy');
      return {};
    }),
    subscribe: vi.fn(async (_id: string, onEvent: (event: unknown) => void) => {
      if (options.follows === false) throw new Error('not supported');
      handlers.push(onEvent);
      return stop;
    }),
  };
}

function wiring(keycaps: ReturnType<typeof keycapApi>, slots: Record<string, unknown> = {}) {
  const value = daemonValue({ activeDeviceId: D, connectEpoch: 1, apis: { keycaps, slots } });
  return ({ children }: { children?: ReactNode }) => <DaemonContext.Provider value={value}>{children}</DaemonContext.Provider>;
}

describe('keycap profile store', () => {
  it('follows a device once for all its users and takes only that device’s events', async () => {
    const api = keycapApi();
    const store = new KeycapProfileStore(api);
    const releaseA = store.follow(D);
    const releaseB = store.follow(D);
    await waitFor(() => expect(api.handlers).toHaveLength(1));
    api.handlers[0]!({ value: { device_id: 'other', profile: 'mac' } });
    api.handlers[0]!({ value: { device_id: D, profile: 'dvorak' } });
    expect(store.get(D)).toBeNull();
    api.handlers[0]!({ value: { device_id: D, profile: 'custom' } });
    expect(store.get(D)).toBe('custom');
    releaseA();
    expect(api.stop).not.toHaveBeenCalled();
    releaseB();
    expect(api.stop).toHaveBeenCalledTimes(1);
    expect(api.subscribe).toHaveBeenCalledTimes(1);
    expect(api.get).not.toHaveBeenCalled();
  });

  it('warns and reads once when it cannot follow, and does not read when a value is known', async () => {
    const warn = vi.fn();
    const api = keycapApi({ follows: false, profile: 'mac' });
    const store = new KeycapProfileStore(api, warn);
    store.follow(D);
    await waitFor(() => expect(store.get(D)).toBe('mac'));
    expect(warn.mock.calls).toEqual([[FOLLOW_FAILED_WARNING]]);
    expect(api.get.mock.calls).toEqual([[D]]);

    const known = new KeycapProfileStore(api, warn);
    known.set('tm-2', 'pc');
    known.follow('tm-2');
    await waitFor(() => expect(warn).toHaveBeenCalledTimes(2));
    await act(async () => {});
    expect(api.get).toHaveBeenCalledTimes(1);
    expect(known.get('tm-2')).toBe('pc');
  });

  it('gives a page the followed value through the hook', async () => {
    const api = keycapApi();
    const { result, unmount } = renderHook(() => useKeycapProfile(D), { wrapper: wiring(api) });
    expect(result.current).toBeNull();
    await waitFor(() => expect(api.handlers).toHaveLength(1));
    await api.emit({ value: { device_id: D, profile: 'mac' } });
    expect(result.current).toBe('mac');
    unmount();
    expect(api.stop).toHaveBeenCalledTimes(1);
  });
});

describe('KeycapProfilePicker', () => {
  const caption = () => screen.getByRole('status').textContent;

  it('shows the chips and the caption of the chosen set, and sends a pick', async () => {
    const api = keycapApi();
    render(<KeycapProfilePicker deviceId={D} />, { wrapper: wiring(api) });
    expect(screen.getByText('KEYCAPS')).toBeTruthy();
    expect(caption()).toBe('The keycap set installed on this Tallowmere. Affects only how Corvane draws the board.');
    fireEvent.click(screen.getByRole('button', { name: 'Mac' }));
    expect(caption()).toBe(
      'Option and Command — the caps in the box. The keycap set installed on this Tallowmere. Affects only how Corvane draws the board.',
    );
    expect(screen.getByRole('button', { name: 'Mac' }).getAttribute('aria-pressed')).toBe('true');
    expect(api.set.mock.calls).toEqual([[D, 'mac']]);
  });

  it('keeps a choice that could not be saved for the session and says so', async () => {
    const api = keycapApi({ saves: false });
    render(<KeycapProfilePicker deviceId={D} />, { wrapper: wiring(api) });
    fireEvent.click(screen.getByRole('button', { name: 'PC' }));
    await waitFor(() => expect(caption()).toBe(SAVE_FAILED_CAPTION));
    expect(SAVE_FAILED_CAPTION).toBe('Couldn’t save this choice. It applies for this session only.');
    expect(screen.getByRole('button', { name: 'PC' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('offers three cards as the radio group "Keycap profile" and reports the pick', async () => {
    const api = keycapApi();
    const onPick = vi.fn();
    render(<KeycapProfilePicker deviceId={D} form="cards" onPick={onPick} />, { wrapper: wiring(api) });
    const group = screen.getByRole('radiogroup', { name: 'Keycap profile' });
    const radios = screen.getAllByRole('radio');
    expect(radios.map((r) => r.textContent)).toEqual([
      '⊞ AltPCWindows, Alt and Alt Gr — as it ships',
      '⌥ ⌘MacOption and Command — the caps in the box',
      'CustomYour own mix of the two',
    ]);
    fireEvent.click(radios[2]!);
    expect(onPick.mock.calls).toEqual([['custom']]);
    expect(radios[2]!.getAttribute('data-chosen')).toBe('true');
    expect(group.querySelectorAll('[data-chosen="true"]')).toHaveLength(1);
    expect(api.set.mock.calls).toEqual([[D, 'custom']]);
  });
});

describe('keycap legends', () => {
  const shown = (legends: ReturnType<typeof legendsFor>) => [
    Object.fromEntries(Object.entries(legends.glyphOverrides).map(([id, el]) => [id, (el?.props as { children?: unknown }).children])),
    legends.legendStyle,
  ];
  const mac = { 'bot-windows': 'Option', 'bot-alt': 'Command', 'bot-altgr': 'Command' };

  it.each([
    ['pc', 'macos', {}, 'printed'],
    [null, 'macos', {}, 'printed'],
    ['mac', 'windows', mac, 'printed'],
    ['mac', null, mac, 'printed'],
    ['custom', 'macos', mac, 'ghost'],
    ['custom', 'ios', mac, 'ghost'],
    ['custom', 'linux', {}, 'ghost'],
    ['custom', null, {}, 'ghost'],
  ] as const)('%s caps with a %s host', (profile, host, overrides, style) => {
    expect(shown(legendsFor(profile, host))).toEqual([overrides, style]);
  });

  it.each([
    [[{ active: true, os_profile: 'macos', state: 'connected' }], 'macos'],
    [[{ active: true, os_profile: 'unset', state: 'connected' }, { active: false, os_profile: 'ios', state: 'connected' }], 'ios'],
    [[{ active: false, os_profile: 'windows', state: 'paired-but-not-connected' }], null],
    [[{ active: true, os_profile: 'unset' }, { state: 'connected', os_profile: 'unset' }], null],
    [[], null],
  ])('slots %j give the host %s', (slots, host) => {
    expect(hostOsOfSlots(slots)).toBe(host);
  });

  it('reads the host from the device’s slots for custom caps, following their events', async () => {
    const api = keycapApi();
    const slotHandlers: Array<(event: unknown) => void> = [];
    const slots = {
      list: vi.fn(async () => ({ slots: [{ slot_index: 0, active: true, state: 'connected', os_profile: 'linux' }] })),
      subscribe: vi.fn(async (_id: string, on: (event: unknown) => void) => {
        slotHandlers.push(on);
        return async () => {};
      }),
    };
    const { result } = renderHook(() => useKeycapLegends(D), { wrapper: wiring(api, slots) });
    await waitFor(() => expect(api.handlers).toHaveLength(1));
    await api.emit({ value: { device_id: D, profile: 'custom' } });
    await waitFor(() => expect(slots.list).toHaveBeenCalledTimes(1));
    expect(shown(result.current)).toEqual([{}, 'ghost']);
    await act(async () => slotHandlers.forEach((h) => h({ device_id: D, slots: [{ active: true, state: 'connected', os_profile: 'macos' }] })));
    expect(shown(result.current)).toEqual([mac, 'ghost']);
  });

  it('takes the host override without asking the slots', async () => {
    const api = keycapApi();
    const slots = { list: vi.fn(), subscribe: vi.fn() };
    const { result } = renderHook(() => useKeycapLegends(D, 'macos'), { wrapper: wiring(api, slots) });
    await waitFor(() => expect(api.handlers).toHaveLength(1));
    await api.emit({ value: { device_id: D, profile: 'custom' } });
    expect(shown(result.current)).toEqual([mac, 'ghost']);
    expect(slots.list).not.toHaveBeenCalled();
    expect(slots.subscribe).not.toHaveBeenCalled();
  });
});

import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { daemonValue, type DaemonValuePatch } from '../../app/daemon-fixture';
import { DaemonContext } from '../../app/daemon-seam';
import { ToastProvider } from '../../kit';
import { DeviceLiveFrame } from './connected-device-page';
import { DeviceConfigSection, SettingsSection } from './device-live-sections';
import type { LiveState } from './device-live-texts';
import { useDeviceConfig } from './use-device-config';
import { useIdentity, useLiveState } from './use-live-state';

afterEach(cleanup);

function wrapper(patch: DaemonValuePatch) {
  const value = daemonValue({ dataFreshness: 'live', ...patch });
  return ({ children }: { children?: ReactNode }) => (
    <DaemonContext.Provider value={value}>
      <ToastProvider>{children}</ToastProvider>
    </DaemonContext.Provider>
  );
}

const CONFIG = {
  active_keyboard_layout: 'en',
  keyboard_layouts: ['en', 'de'],
  font: 1,
  timezone: 'Europe/Berlin',
  lock_enabled: false,
  lock_can_enable: true,
  stay_awake_connected: false,
  timeout_connected_min: 30,
  timeout_disconnected_min: 10,
  power_policy_supported: true,
  refusal: null,
};

describe('useDeviceConfig', () => {
  it('reads again for a new generation, keeps only the newest read and adopts what a write answers', async () => {
    const reads: Array<(v: unknown) => void> = [];
    const deviceConfigGet = vi.fn(() => new Promise((resolve) => reads.push(resolve)));
    const deviceConfigSet = vi.fn(async (_id: string, _field: string, value: string) => ({ config: { ...CONFIG, lock_enabled: value === '1' } }));
    const Wrapper = wrapper({ apis: { devices: { deviceConfigGet, deviceConfigSet } } });
    const { result, rerender } = renderHook((p: { generation: number | null }) => useDeviceConfig('m1', { signedIn: true, configGeneration: p.generation, enabled: true }), {
      wrapper: Wrapper,
      initialProps: { generation: 1 },
    });
    rerender({ generation: 1 });
    rerender({ generation: 2 });
    expect(deviceConfigGet).toHaveBeenCalledTimes(2);
    await act(async () => reads[1]!({ config: { ...CONFIG, font: 2 } }));
    await act(async () => reads[0]!({ config: { ...CONFIG, font: 0 } }));
    expect(result.current.config?.['font']).toBe(2);

    const refused = vi.fn();
    await act(() => result.current.apply('lock-enabled', '1', { refused }));
    expect(result.current.config?.['lock_enabled']).toBe(true);
    expect(refused).not.toHaveBeenCalled();
    expect(deviceConfigSet).toHaveBeenCalledWith('m1', 'lock-enabled', '1');
  });
});

describe('device config section', () => {
  it('sends a committed sleep timeout clamped, and nothing for the stored value or for text without a number', async () => {
    const apply = vi.fn(async (_field: string, _value: string) => {});
    render(<DeviceConfigSection api={{ config: CONFIG, error: null, saving: false, apply }} lockout={null} />, { wrapper: wrapper({}) });
    const field = screen.getByLabelText('Sleep timeout (connected)') as HTMLInputElement;
    for (const typed of ['0', '500', '30', 'abc']) {
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.blur(field);
    }
    fireEvent.change(screen.getByLabelText('Sleep timeout (on battery)'), { target: { value: '15' } });
    fireEvent.keyDown(screen.getByLabelText('Sleep timeout (on battery)'), { key: 'Enter' });
    expect(apply.mock.calls.map((c) => [c[0], c[1]])).toEqual([
      ['timeout-connected-min', '1'],
      ['timeout-connected-min', '120'],
      ['timeout-disconnected-min', '15'],
    ]);
    expect(field.value).toBe('30');
  });

  it('warns of a refusal with the device’s reason and disables everything under a lockout', async () => {
    const apply = vi.fn(async (_f: string, _v: string, h?: { refused?: (r: string | null) => void }) => h?.refused?.('Set the clock first.'));
    const { rerender } = render(<DeviceConfigSection api={{ config: CONFIG, error: null, saving: false, apply }} lockout={null} />, { wrapper: wrapper({}) });
    fireEvent.change(screen.getByLabelText('Font'), { target: { value: '2' } });
    expect(await screen.findByText('The device declined the font change: Set the clock first.')).toBeTruthy();
    rerender(<DeviceConfigSection api={{ config: CONFIG, error: null, saving: false, apply }} lockout="Wake your Marrowin to change settings." />);
    expect(screen.getByText('Wake your Marrowin to change settings.')).toBeTruthy();
    expect((screen.getByLabelText('Font') as HTMLSelectElement).disabled).toBe(true);
    expect((screen.getByRole('switch', { name: 'Lockscreen' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('settings section', () => {
  it('sends whole records one at a time, the newest waiting, and tells of the device’s limit', async () => {
    const settings = { backlight_enabled: true, backlight_brightness: 5 };
    const answers: Array<(v: unknown) => void> = [];
    const deviceSettingsSet = vi.fn((_id: string, _s: unknown) => new Promise((resolve) => answers.push(resolve)));
    render(<SettingsSection deviceId="m1" lockout={null} />, {
      wrapper: wrapper({ apis: { devices: { deviceSettingsGet: async () => ({ settings }), deviceSettingsSet } } }),
    });
    const more = await screen.findByRole('button', { name: 'More brightness' });
    for (let i = 0; i < 4; i++) {
      fireEvent.pointerDown(more);
      fireEvent.pointerUp(more);
    }
    expect(deviceSettingsSet.mock.calls.map((c) => c[1])).toEqual([{ backlight_enabled: true, backlight_brightness: 6 }]);
    expect(screen.getAllByText('Sending…')).toHaveLength(1);
    await act(async () => answers[0]!({ settings: { backlight_enabled: true, backlight_brightness: 6 } }));
    expect(deviceSettingsSet.mock.calls.map((c) => c[1])).toEqual([
      { backlight_enabled: true, backlight_brightness: 6 },
      { backlight_enabled: true, backlight_brightness: 9 },
    ]);
    await act(async () => answers[1]!({ settings: { backlight_enabled: true, backlight_brightness: 7 } }));
    expect(await screen.findByText('Brightness set to 7, the device’s limit.')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('group', { name: 'Brightness' }).textContent).toContain('7'));
    const less = screen.getByRole('button', { name: 'Less brightness' }) as HTMLButtonElement;
    expect(less.disabled).toBe(false);
  });
});


describe('live state and identity', () => {
  const nimbo = { device_id: 'n1', family: 'nimbo', capability_names: ['device-state', 'device-identity'] };
  const pushed = { device_id: 'h1', family: 'smart-hearthdeck', firmware_capabilities: ['device_state', 'device_identity'], drafting_live: { locked: false, signed_in: true } };

  it('polls every 2 s only for a device that lists device-state, and reads a pushed state from the record', async () => {
    vi.useFakeTimers();
    try {
      const deviceStateGet = vi.fn(async () => ({ state: { locked: true } }));
      const Wrapper = wrapper({ apis: { devices: { deviceStateGet } } });
      const polled = renderHook(() => useLiveState(nimbo), { wrapper: Wrapper });
      await act(async () => vi.advanceTimersByTimeAsync(4100));
      expect(deviceStateGet).toHaveBeenCalledTimes(3);
      expect(polled.result.current).toEqual({ locked: true });
      polled.unmount();
      const fromRecord = renderHook(() => useLiveState(pushed), { wrapper: Wrapper });
      await act(async () => vi.advanceTimersByTimeAsync(4100));
      expect(deviceStateGet).toHaveBeenCalledTimes(3);
      expect(fromRecord.result.current).toEqual({ locked: false, signed_in: true });
    } finally {
      vi.useRealTimers();
    }
  });

  it('reads the identity again when the lock changes, not for other live changes', async () => {
    const deviceIdentityGet = vi.fn(async () => ({ signed_in: true, disclosed: true, email: 'bo@sendrel.test' }));
    const Wrapper = wrapper({ apis: { devices: { deviceIdentityGet } } });
    const { result, rerender } = renderHook((p: { live: LiveState }) => useIdentity(pushed, p.live), {
      wrapper: Wrapper,
      initialProps: { live: { locked: false, signed_in: true, word_count: 1 } },
    });
    await waitFor(() => expect(result.current?.email).toBe('bo@sendrel.test'));
    rerender({ live: { locked: false, signed_in: true, word_count: 2 } });
    rerender({ live: { locked: true, signed_in: true, word_count: 2 } });
    await waitFor(() => expect(deviceIdentityGet).toHaveBeenCalledTimes(2));
  });
});

describe('device page frame', () => {
  const nimbo = { device_id: 'n1', family: 'nimbo', display_name: 'Desk Nimbo' };
  const cases: [string, DaemonValuePatch, string, string][] = [
    ['gone while live', { devices: [], dataFreshness: 'live' }, 'Device disconnected', 'This device is no longer attached. Reconnect it to see its details.'],
    ['gone while reconnecting', { devices: [], dataFreshness: 'reconnecting' }, 'Device disconnected', 'This device is no longer attached. Reconnect it to see its details.'],
    ['gone while unavailable', { devices: [], dataFreshness: 'unavailable' }, 'Device disconnected', 'This device is no longer attached. Reconnect it to see its details.'],
    ['listed while reconnecting', { devices: [nimbo], dataFreshness: 'reconnecting' }, 'Desk Nimbo', 'Reconnecting… Corvane is reconnecting to its background service. Desk Nimbo’s details come back once it has; until then nothing here is current.'],
    ['listed while unavailable', { devices: [nimbo], dataFreshness: 'unavailable' }, 'Desk Nimbo', 'Data unavailable Corvane can’t reach its background service, so it can’t show Desk Nimbo’s details right now.'],
    ['listed while live', { devices: [nimbo], dataFreshness: 'live' }, 'page of Desk Nimbo', ''],
  ];
  it.each(cases)('%s', (_name, patch, heading, notice) => {
    const Wrapper = wrapper(patch);
    render(
      <Wrapper>
        <DeviceLiveFrame deviceId="n1" what="details">
          {(device) => <h1>page of {device.display_name}</h1>}
        </DeviceLiveFrame>
      </Wrapper>,
    );
    const frame = screen.queryByTestId('device-live-frame');
    expect([screen.getByRole('heading', { level: 1 }).textContent, frame?.textContent?.replace(heading, '') ?? '']).toEqual([heading, notice]);
  });
});

import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DaemonContext } from '../../app/daemon-seam';
import { daemonValue } from '../../app/daemon-fixture';
import { RpcError } from '../../daemon';
import { ConnectionsPage } from './connections-page';
import { requestPairing } from './pair-intent';
import { slot } from './slot-fixture';
import { PAIRING_CLOSED_TEXT, type Slot } from './slot-view';

const D = 'tm-1';
const NOW = Date.now();

const usb = slot(0, { state: 'connected', active: true, host_name: 'This computer', os_profile: 'linux', last_seen_ms: NOW });

afterEach(cleanup);

function slotsApi(initial: Slot[], overrides: Record<string, unknown> = {}) {
  let onEvent: (event: unknown) => void = () => {};
  const api = {
    list: vi.fn(async () => ({ slots: initial })),
    subscribe: vi.fn(async (_id: string, handler: (event: unknown) => void) => {
      onEvent = handler;
      return async () => {};
    }),
    pair: vi.fn(async () => ({})),
    unpair: vi.fn(async () => ({})),
    activate: vi.fn(async () => ({})),
    rename: vi.fn(async () => ({})),
    setProfile: vi.fn(async () => ({})),
    ...overrides,
  };
  return { api, emit: (slots: Slot[]) => act(() => onEvent({ device_id: D, slots })) };
}

function renderPage(slots: ReturnType<typeof slotsApi>['api'] | null, device: Record<string, unknown> = {}) {
  const value = daemonValue({
    activeDeviceId: slots ? D : null,
    connectEpoch: 1,
    devices: slots ? [{ device_id: D, family: 'tallowmere', transport: 'usb', transports: [{ kind: 'usb' }], reachability: 'reachable', ...device }] : [],
    apis: { slots: slots ?? {}, devices: { forget: vi.fn(async () => ({ needs_os_bond_removal: true, cleared_slots: [] })) } },
  });
  return render(
    <DaemonContext.Provider value={value}>
      <ConnectionsPage />
    </DaemonContext.Provider>,
  );
}

const row = (index: number) => screen.getByTestId(`slot-${index}`);

describe('connections page', () => {
  it('shows a cancelled pairing as empty, and its window’s end brings no banner', async () => {
    const { api, emit } = slotsApi([usb, slot(1), slot(2), slot(3)]);
    renderPage(api);
    fireEvent.click(await screen.findByTestId('slot-2'));
    fireEvent.click(screen.getByRole('button', { name: 'Start guided pairing' }));
    await waitFor(() => expect(api.pair).toHaveBeenCalledWith(D, 2));
    emit([usb, slot(1), slot(2, { state: 'pairing-in-progress' }), slot(3)]);
    expect(screen.getByText('Pairing window open — waiting for your device…')).toBeTruthy();
    expect(row(2).textContent).toContain('Pairing…');

    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(row(2).textContent).toContain('Pair →');
    expect(screen.getByRole('button', { name: 'Start guided pairing' })).toBeTruthy();
    // Cancelling sends nothing; the keyboard still pairs until its window ends.
    expect(api.pair).toHaveBeenCalledTimes(1);
    emit([usb, slot(1), slot(2, { state: 'pairing-in-progress' }), slot(3)]);
    expect(row(2).textContent).toContain('Pair →');
    emit([usb, slot(1), slot(2), slot(3)]);
    expect(screen.queryByTestId('connections-banner')).toBeNull();
  });

  it('says so when a pairing window closes without a bond, and flips to Connected when one bonds', async () => {
    const pairing = [usb, slot(1, { state: 'pairing-in-progress' }), slot(2), slot(3)];
    const { api, emit } = slotsApi(pairing);
    renderPage(api);
    await screen.findByTestId('slot-1');
    emit([usb, slot(1), slot(2), slot(3)]);
    expect(screen.getByTestId('connections-banner').textContent).toBe(PAIRING_CLOSED_TEXT);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByTestId('connections-banner')).toBeNull();

    emit(pairing);
    emit([usb, slot(1, { state: 'connected', host_name: 'Desk Mac' }), slot(2), slot(3)]);
    expect(screen.queryByTestId('connections-banner')).toBeNull();
    expect(row(1).textContent).toContain('Desk Mac');
    expect(row(1).textContent).toContain('Connected');
  });

  it.each([
    ['unpair', 'Couldn’t forget the slot: slot 1 is busy'],
    ['activate', 'Couldn’t switch slots: slot 1 is busy'],
  ])('shows a refused %s in the banner with the service’s text', async (op, text) => {
    const { api } = slotsApi([usb, slot(1, { state: 'paired-but-not-connected', host_name: 'Desk' }), slot(2), slot(3)], {
      [op]: vi.fn(async () => Promise.reject(new RpcError(-32602, 'slot 1 is busy', null, 't-1'))),
    });
    renderPage(api);
    fireEvent.click(await screen.findByTestId('slot-1'));
    const card = screen.getByTestId('slot-details');
    if (op === 'unpair') {
      fireEvent.click(within(card).getByRole('button', { name: 'Forget this device' }));
      fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Forget' }));
    } else fireEvent.click(within(card).getByRole('button', { name: 'Switch to this device' }));
    expect((await screen.findByTestId('connections-banner')).textContent).toBe(text);
  });

  it.each([
    ['a reachable keyboard, another slot active', {}, 1, 'Make Tallowmere route typing to this connection now.', false],
    ['a reachable keyboard, this slot active', {}, 0, 'This is already the active connection.', true],
    ['an unreachable keyboard', { reachability: 'unreachable' }, 1, 'Connect a Tallowmere to switch connections (or press Function + 1 on the keyboard).', true],
  ])('switching with %s', async (_name, device, index, title, disabled) => {
    const { api } = slotsApi([usb, slot(1, { state: 'paired-but-not-connected', host_name: 'Desk' }), slot(2), slot(3)]);
    renderPage(api, device);
    fireEvent.click(await screen.findByTestId(`slot-${index}`));
    const button = within(screen.getByTestId('slot-details')).getByRole('button', { name: 'Switch to this device' }) as HTMLButtonElement;
    expect([button.title, button.disabled]).toEqual([title, disabled]);
    // Without a reachable keyboard nothing that acts on it is offered.
    const offline = 'reachability' in device;
    expect(screen.queryByRole('button', { name: 'Rename slot' }) === null).toBe(offline);
    expect(screen.queryByRole('button', { name: 'Forget this device' }) === null).toBe(offline || index === 0);
  });

  it('shows a host name that looks like markup as text', async () => {
    const name = '<img src=x onerror=alert(1)>';
    const { api } = slotsApi([usb, slot(1, { state: 'connected', host_name: name }), slot(2), slot(3)]);
    const { container } = renderPage(api);
    fireEvent.click(await screen.findByTestId('slot-1'));
    expect(row(1).textContent).toContain(name);
    expect(screen.getByRole('button', { name: `Rename slot: ${name}` })).toBeTruthy();
    expect(container.querySelector('img')).toBeNull();
  });

  it('shows the pairing prompt while the slots cannot be read, and the row once they can', async () => {
    const { api, emit } = slotsApi([], { list: vi.fn(async () => Promise.reject(new Error('not now'))) });
    renderPage(api);
    await screen.findByTestId('no-device-pair-prompt');
    await waitFor(() => expect(api.subscribe).toHaveBeenCalled());
    emit([usb, slot(1), slot(2), slot(3)]);
    expect(screen.getByTestId('slot-3')).toBeTruthy();
    expect(screen.queryByTestId('no-device-pair-prompt')).toBeNull();
  });

  it('without a device shows the pairing prompt and no forget section', () => {
    renderPage(null);
    expect(screen.getByTestId('no-device-pair-prompt').textContent).toContain('Pair over Bluetooth');
    expect(screen.queryByTestId('forget-keyboard')).toBeNull();
  });

  it('offers to forget a keyboard reached over Bluetooth, and sends the user on to the operating system’s entry', async () => {
    const { api } = slotsApi([usb, slot(1), slot(2), slot(3)]);
    renderPage(api, { transports: [{ kind: 'usb' }, { kind: 'ble' }] });
    const section = await screen.findByTestId('forget-keyboard');
    fireEvent.click(within(section).getByRole('button', { name: 'Forget…' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Forget' }));
    expect((await screen.findByTestId('os-bond-step')).textContent).toContain(
      'This computer still has a “Tallowmere” Bluetooth entry and will keep reconnecting. Remove it in Bluetooth settings to finish.',
    );
    expect(screen.getByTestId('os-bond-step').textContent).not.toContain('Removed this computer’s pairing');
  });

  it.each([
    ['slot 1 empty', [usb, slot(1), slot(2), slot(3)], 1],
    ['slot 1 taken', [usb, slot(1, { state: 'connected' }), slot(2), slot(3)], 2],
    ['no empty slot', [usb, slot(1, { state: 'connected' }), slot(2, { state: 'failed' }), slot(3, { state: 'paired-but-not-connected' })], null],
  ])('the pair intent with %s', async (_name, slots, target) => {
    requestPairing(() => {});
    const { api } = slotsApi(slots);
    renderPage(api);
    await screen.findByTestId('slot-1');
    if (target === null) {
      await act(async () => {});
      expect(api.pair).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(api.pair).toHaveBeenCalledWith(D, target));
      expect(row(target).getAttribute('aria-pressed')).toBe('true');
    }
  });
});

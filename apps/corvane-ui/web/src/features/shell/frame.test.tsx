import { createMemoryHistory, RouterProvider } from '@tanstack/react-router';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { daemonValue, type DaemonValuePatch } from '../../app/daemon-fixture';
import { AccountContext, DaemonContext, SIGNED_OUT, type AccountView, type DaemonStatus, type DeviceRecord } from '../../app/daemon-seam';
import { firstLanding } from '../../app/first-screen';
import { createAppRouter, type AppRouter } from '../../app/router';
import { ToastProvider } from '../../kit';
import { AccessibilityNotice, type NoticeServices } from './accessibility-notice';
import { headerMenuGroups } from './app-header';
import { installBridge } from '../../host/bridge';
import { forgetShellAnswers } from '../../app/shell-env';

// Other areas' pieces, played by markers so that where the frame places them can be seen; the
// account's families are none, so a signed-in frame asks the cloud nothing.
const noFamilies = { families: [], failed: false, retry: () => {} };
vi.mock('./frame-slots', async (original) => ({
  ...(await original<typeof import('./frame-slots')>()),
  RailTypingSpeedPanel: ({ deviceId }: { deviceId: string | null }) => <div data-testid="typing-panel">{deviceId ?? 'none'}</div>,
  RailWritingCard: () => <div data-testid="writing-card" />,
  CloudSyncIndicator: () => <div data-testid="cloud-sync" />,
  useAccountFamilies: () => noFamilies,
}));

const up: DaemonStatus = { kind: 'connected', daemon_version: '1.0.1', channel: null, transport: 'ws', build_id: null };
const down: DaemonStatus = { kind: 'disconnected', reason: 'connection lost' };
const t1: DeviceRecord = { device_id: 't1', family: 'tallowmere', transport: 'usb', reachability: 'reachable', firmware_version: '2.4.1' };
const t2: DeviceRecord = { device_id: 't2', family: 'tallowmere', display_name: 'Desk', transport: 'ble', ble_slot: 0, reachability: 'reachable' };
const n1: DeviceRecord = { device_id: 'n1', family: 'nimbo', transports: [{ kind: 'usb' }], reachability: 'reachable', capability_names: ['drafts'] };

beforeEach(() => {
  firstLanding.done = true;
});
afterEach(cleanup);

function mount(path: string, patch: DaemonValuePatch = {}, account: AccountView = SIGNED_OUT) {
  const router: AppRouter = createAppRouter(createMemoryHistory({ initialEntries: [path] }));
  const chosen: string[] = [];
  const value = (p: DaemonValuePatch) =>
    daemonValue({ status: up, dataFreshness: 'live', devicesLoaded: true, setActiveDeviceId: (id) => void chosen.push(id), ...p });
  const tree = (p: DaemonValuePatch) => (
    <DaemonContext.Provider value={value(p)}>
      <AccountContext.Provider value={account}>
        <ToastProvider>
          <RouterProvider router={router} />
        </ToastProvider>
      </AccountContext.Provider>
    </DaemonContext.Provider>
  );
  const result = render(tree(patch));
  return { router, chosen, rerender: (p: DaemonValuePatch) => result.rerender(tree({ ...patch, ...p })) };
}

const rail = () => screen.getByRole('complementary', { name: 'Devices' });
const cardNames = () => [...rail().querySelectorAll('.qm-rail-card-name')].map((n) => n.textContent);
const statusOf = (name: string) =>
  [...rail().querySelectorAll('.qm-rail-card')].find((c) => c.querySelector('.qm-rail-card-name')?.textContent === name)?.querySelector('.qm-rail-card-status')?.textContent;

describe('the rail', () => {
  it.each<[string, DaemonValuePatch, string[]]>([
    ['none', {}, []],
    ['a known Tallowmere that is not here', { tallowmereKnown: true }, ['Tallowmere']],
    ['a Tallowmere', { devices: [t1], activeDeviceId: 't1' }, ['Tallowmere']],
    ['it and a Nimbo', { devices: [t1, n1], activeDeviceId: 't1' }, ['Tallowmere', 'Nimbo']],
    ['an outdated Nimbo', { outdatedDevices: ['nimbo', 'unknown'] }, ['Nimbo']],
  ])('cards with %s', async (_, patch, names) => {
    mount('/connections', patch);
    await screen.findByRole('complementary', { name: 'Devices' });
    expect(cardNames()).toEqual(names);
    expect(screen.getByRole('button', { name: 'Add a device' })).toBeTruthy();
    expect(screen.getByTestId('writing-card')).toBeTruthy();
  });

  it('the placeholder searches while connected and is offline otherwise', async () => {
    const app = mount('/connections', { tallowmereKnown: true });
    await waitFor(() => expect(statusOf('Tallowmere')).toBe('Searching…'));
    app.rerender({ status: down, dataFreshness: 'unavailable' });
    await waitFor(() => expect(statusOf('Tallowmere')).toBe('Data unavailable'));
  });

  it('marks the current card and item, and shows the typing panel only under the current card', async () => {
    mount('/keymap', { devices: [t1, t2, n1], activeDeviceId: 't2' });
    await screen.findByRole('navigation', { name: 'Tallowmere' });
    expect(screen.getAllByTestId('typing-panel').map((p) => p.textContent)).toEqual(['t2']);
    const current = rail().querySelector('.qm-rail-card[data-current="true"]')!;
    expect(current.querySelector('.qm-rail-card-name')?.textContent).toBe('Desk');
    expect(within(current as HTMLElement).getByRole('button', { name: 'Keymap' }).getAttribute('aria-current')).toBe('page');
    expect(statusOf('Desk')).toBe('Active on BLE slot 1');
    // The Nimbo's items wait while the Tallowmere list is shown.
    expect(screen.queryByRole('navigation', { name: 'Nimbo' })).toBeNull();
  });

  it('a writing device lists its items when no Tallowmere list is shown', async () => {
    mount('/device-live/n1/drafts', { devices: [t1, n1], activeDeviceId: 't1' });
    const nav = await screen.findByRole('navigation', { name: 'Nimbo' });
    expect(within(nav).getAllByRole('button').map((b) => [b.textContent, b.getAttribute('aria-current')])).toEqual([
      ['Overview', null],
      ['Drafts', 'page'],
      ['Firmware', null],
    ]);
    expect(screen.queryByTestId('typing-panel')).toBeNull();
  });

  it('a click makes a card active, and opens the overview only from another page or the card already active', async () => {
    const app = mount('/keymap', { devices: [t1, t2], activeDeviceId: 't1' });
    await screen.findByRole('navigation', { name: 'Tallowmere' });
    fireEvent.click(screen.getByRole('button', { name: /^Desk/ }));
    expect(app.chosen).toEqual(['t2']);
    expect(app.router.state.location.pathname).toBe('/keymap');
    fireEvent.click(screen.getByRole('button', { name: /^Tallowmere/ }));
    await waitFor(() => expect(app.router.state.location.pathname).toBe('/overview'));
  });

  it('the Firmware badge is for the active device, asked again per device, and never while it updates', async () => {
    const checkForUpdate = vi.fn(async (id: string) => ({ update_available: id === 't1' }));
    const apis = { firmware: { checkForUpdate } };
    const app = mount('/firmware', { devices: [t1, t2], activeDeviceId: 't1', apis });
    await waitFor(() => expect(screen.getByText('Update available')).toBeTruthy());
    app.rerender({ activeDeviceId: 't2' });
    await waitFor(() => expect(screen.queryByText('Update available')).toBeNull());
    expect(checkForUpdate.mock.calls.map((c) => c[0])).toEqual(['t1', 't2']);
    app.rerender({ activeDeviceId: 't1', updatingDeviceIds: new Set(['t1']) });
    await waitFor(() => expect(checkForUpdate).toHaveBeenCalledTimes(3));
    expect(screen.queryByText('Update available')).toBeNull();
  });
});

describe('the frame', () => {
  it('menu pages have no rail and a back link; account pages neither rail nor column', async () => {
    mount('/preferences');
    await screen.findByRole('button', { name: 'Back' });
    expect(screen.queryByRole('complementary', { name: 'Devices' })).toBeNull();
    cleanup();
    mount('/account');
    await waitFor(() => expect(document.querySelector('.qm-header')).toBeTruthy());
    expect(screen.queryByRole('complementary', { name: 'Devices' })).toBeNull();
    expect(document.querySelector('.qm-shell-content')).toBeNull();
  });

  it('sends a Tallowmere page home when no device is connected, but waits while disconnected', async () => {
    const app = mount('/keymap', { status: down, dataFreshness: 'unavailable' });
    await screen.findByRole('complementary', { name: 'Devices' });
    expect(app.router.state.location.pathname).toBe('/keymap');
    app.rerender({ status: up, dataFreshness: 'live' });
    await waitFor(() => expect(app.router.state.location.pathname).toBe('/home'));
    app.rerender({ devices: [n1] });
    await waitFor(() => expect(app.router.state.location.pathname).toBe('/device-live/n1'));
  });

  it('the header: signed out it offers "Sign in" and "Menu"; signed in the pen name opens the account menu', async () => {
    mount('/connections');
    expect(await screen.findByRole('button', { name: 'Open menu' })).toHaveProperty('textContent', 'Menu');
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeTruthy();
    expect(screen.getByTestId('cloud-sync')).toBeTruthy();
    cleanup();
    mount('/connections', {}, { signedIn: true, email: 'ada@example.com', penName: 'Ada', requestSignOut: () => {} });
    expect(await screen.findByRole('button', { name: 'Ada, open account menu' })).toHaveProperty('textContent', 'Ada');
    expect(screen.queryByRole('button', { name: 'Sign in' })).toBeNull();
  });

  it.each([
    ['an internal build', true, true],
    ['a public build', false, false],
    ['an answer that is not the literal true', 'true', false],
  ])('the header in %s: "INTERNAL" and the engineering buttons', async (_, answer, shown) => {
    forgetShellAnswers();
    installBridge({ windowLabel: 'main', invoke: async <T,>(c: string) => (c === 'internal_build' ? answer : null) as T, listen: async () => () => {} });
    try {
      const app = mount('/connections');
      await screen.findByRole('button', { name: 'Open menu' });
      const header = document.querySelector('.qm-header') as HTMLElement;
      if (shown) {
        const mark = await within(header).findByRole('note', { name: 'Internal build' });
        expect(mark.textContent).toBe('INTERNAL');
        const buttons = [...header.querySelectorAll('.qm-header-end button')].map((b) => b.textContent);
        expect(buttons).toEqual(['Factory', 'Debug', 'Power', 'Sign in', 'Menu']);
        fireEvent.click(within(header).getByRole('button', { name: 'Debug' }));
        await waitFor(() => expect(app.router.state.location.pathname).toBe('/debug'));
      } else {
        await act(async () => {});
        expect(header.textContent).not.toContain('INTERNAL');
        for (const name of ['Factory', 'Debug', 'Power']) expect(within(header).queryByRole('button', { name })).toBeNull();
      }
    } finally {
      installBridge(null);
      forgetShellAnswers();
    }
  });

  it.each([
    [false, [['Devices', 'Typing test'], ['Preferences', 'Diagnostics', 'About Corvane', 'Store']]],
    [
      true,
      [
        ['Devices', 'Typing test'],
        ['My Account', 'Profile', 'Writing Stats', 'Cloud Services'],
        ['Preferences', 'Diagnostics', 'About Corvane', 'Store'],
        ['Sign out'],
      ],
    ],
  ])('menu groups signed in %s', (signedIn, labels) => {
    expect(headerMenuGroups(signedIn, () => {}).map((g) => g.map((e) => e.label))).toEqual(labels);
  });
});

describe('AccessibilityNotice', () => {
  function notice(first: unknown, patch: Partial<NoticeServices> = {}) {
    let pushToast: (e: unknown) => void = () => {};
    let pushStatus: (e: unknown) => void = () => {};
    const opened: string[] = [];
    const services: NoticeServices = {
      accessibilityStatus: async () => first,
      subscribeAccessibility: async (on) => ((pushStatus = on), () => {}),
      subscribeToasts: async (on) => ((pushToast = on), () => {}),
      restartForPermissionCheck: async () => ({ status: 'granted', needed: true }),
      openSettingsUrl: async (url) => void opened.push(url),
      ...patch,
    };
    render(
      <ToastProvider>
        <AccessibilityNotice services={services} />
      </ToastProvider>,
    );
    return { opened, toast: (e: unknown) => act(() => pushToast(e)), status: (e: unknown) => act(() => pushStatus(e)) };
  }

  it('shows the banner only when denied and needed, and "I’ve enabled it" takes the status the restart reads', async () => {
    const n = notice({ status: 'denied', needed: true, repair_url: 'x-settings:a11y' });
    expect(await screen.findByText('Accessibility permission is off')).toBeTruthy();
    expect(screen.getByText('Required for writer actions and per-app keymaps. Keymap, firmware, and setup work without it.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open System Settings' }));
    expect(n.opened).toEqual(['x-settings:a11y']);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'I’ve enabled it' })));
    expect(screen.queryByText('Accessibility permission is off')).toBeNull();
    n.status({ status: 'denied', needed: false });
    expect(screen.queryByText('Accessibility permission is off')).toBeNull();
  });

  it('a failed restart shows the error toast and leaves the banner', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail: (e: Error) => void = () => {};
    notice({ status: 'denied', needed: true }, { restartForPermissionCheck: () => new Promise((_, reject) => (fail = reject)) });
    fireEvent.click(await screen.findByRole('button', { name: 'I’ve enabled it' }));
    expect(screen.getByRole('button', { name: 'Applying…' })).toHaveProperty('disabled', true);
    expect(screen.queryByRole('button', { name: 'Open System Settings' })).toBeNull();
    await act(async () => fail(new Error('A firmware update is in progress.')));
    expect(screen.getByText('Couldn’t restart Corvane’s background service: A firmware update is in progress.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'I’ve enabled it' })).toBeTruthy();
    errors.mockRestore();
  });

  it('relays service toasts with their severity and settings action', async () => {
    const n = notice(null, { accessibilityStatus: async () => Promise.reject(new Error('down')) });
    await act(async () => {});
    n.toast({ title: 'Keyboard paired!', body: 'It types now.', severity: 'success', action_url: 'x-settings:bt' });
    const toast = await screen.findByTestId('toast');
    expect(toast.getAttribute('data-status')).toBe('success');
    expect(within(toast).getByText('Keyboard paired. It types now.')).toBeTruthy();
    fireEvent.click(within(toast).getByRole('button', { name: 'Open Settings' }));
    expect(n.opened).toEqual(['x-settings:bt']);
    n.toast({ title: 'Heads up', severity: 'loud' });
    await waitFor(() => expect(screen.getAllByTestId('toast')[0]!.getAttribute('data-status')).toBe('info'));
  });
});

import { createMemoryHistory, RouterProvider } from '@tanstack/react-router';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type HostBridge } from '../host/bridge';
import { AccountContext, DaemonContext, SIGNED_OUT, type DaemonValue, type DaemonStatus, type DeviceRecord } from './daemon-seam';
import { daemonValue, type DaemonValuePatch } from './daemon-fixture';
import { enterBenchModeIfAsked, firstLanding } from './first-screen';
import { createAppRouter, type AppRouter } from './router';
import { AccountServiceLink, AuxButtonWatcher } from './service-links';
import { forgetShellAnswers } from './shell-env';

// The rail's cloud-backed pieces get quiet fakes: these tests render whole pages, and nothing
// here may reach the network.
vi.mock('../features/shell/frame-slots', async (original) => {
  const { WritingCard } = await import('../features/account/writing-card');
  const never = () => new Promise<never>(() => {});
  const cache = { todayAndStreak: never, range: never, clear: () => {} };
  const noFamilies = { families: [], failed: false, retry: () => {} };
  return {
    ...(await original<typeof import('../features/shell/frame-slots')>()),
    RailWritingCard: () => <WritingCard cache={cache} refresh={{ mount: () => () => {} }} />,
    useAccountFamilies: () => noFamilies,
  };
});

const connected: DaemonStatus = { kind: 'connected', daemon_version: '1.0.1', channel: 'stable', transport: 'ws', build_id: null };

function view(patch: DaemonValuePatch = {}): DaemonValue {
  return daemonValue({ call: vi.fn(async () => null), onNotification: vi.fn(() => () => {}), ...patch });
}

function mount(router: AppRouter, daemon: DaemonValue) {
  const tree = (d: DaemonValue) => (
    <DaemonContext.Provider value={d}>
      <RouterProvider router={router} />
    </DaemonContext.Provider>
  );
  const result = render(tree(daemon));
  return { rerender: (d: DaemonValue) => result.rerender(tree(d)) };
}

const routerAt = (path: string) => createAppRouter(createMemoryHistory({ initialEntries: [path] }));
const path = (router: AppRouter) => router.state.location.pathname;
const tallowmere: DeviceRecord = { device_id: 't1', family: 'tallowmere' };
const nimbo: DeviceRecord = { device_id: 'n1', family: 'nimbo' };

beforeEach(() => {
  firstLanding.done = false;
});

afterEach(() => {
  cleanup();
  installBridge(null);
  forgetShellAnswers();
});

describe('first screen', () => {
  it('shows only the boot screen until the device list loads, then lands once', async () => {
    const router = routerAt('/about');
    const app = mount(router, view());
    expect(await screen.findByText('Starting up…')).toBeTruthy();
    app.rerender(view({ status: connected }));
    expect(screen.getByText('Connected. Loading devices…')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Quillmoor Corvane' })).toBeNull();

    app.rerender(view({ status: connected, devicesLoaded: true, devices: [nimbo, tallowmere], connectEpoch: 1 }));
    await waitFor(() => expect(path(router)).toBe('/overview'));
    expect(router.state.location.state).toBeDefined();

    // Later changes of the connection neither hide the pages nor land again.
    await act(() => router.navigate({ to: '/about' }));
    app.rerender(view({ status: { kind: 'disconnected', reason: 'connection lost' }, devicesLoaded: true, devices: [] }));
    expect(await screen.findByRole('heading', { name: 'Quillmoor Corvane' })).toBeTruthy();
    expect(path(router)).toBe('/about');
    expect(screen.getByText('not connected')).toBeTruthy();
  });

  it('lands again when the user goes to "/"', async () => {
    const router = routerAt('/');
    const loaded = view({ status: connected, devicesLoaded: true, devices: [nimbo], connectEpoch: 1 });
    mount(router, loaded);
    await waitFor(() => expect(path(router)).toBe('/device-live/n1'));
    await act(() => router.navigate({ to: '/' }));
    await waitFor(() => expect(path(router)).toBe('/device-live/n1'));
  });

  it('opens the factory station at once in bench mode', () => {
    const location = { search: '?bench', hash: '' } as Location;
    expect(enterBenchModeIfAsked(location)).toBe(true);
    expect(location.hash).toBe('#/factory');
    expect(firstLanding.done).toBe(true);
    firstLanding.done = false;
    expect(enterBenchModeIfAsked({ search: '?x=bench', hash: '' } as Location)).toBe(false);
  });
});

describe('routes', () => {
  it('sends "/developer" back to "/" when the build is not internal, and from there to landing', async () => {
    firstLanding.done = true;
    const router = routerAt('/developer');
    mount(router, view({ status: connected, devicesLoaded: true, devices: [] }));
    await waitFor(() => expect(path(router)).toBe('/home'));
  });

  it('lets "/developer" open in an internal build', async () => {
    firstLanding.done = true;
    const bridge: HostBridge = {
      windowLabel: 'main',
      invoke: async <T,>(command: string) => (command === 'internal_build' ? true : null) as T,
      listen: async () => () => {},
    };
    installBridge(bridge);
    const router = routerAt('/developer');
    mount(router, view({ status: connected, devicesLoaded: true }));
    expect(await screen.findByRole('heading', { name: 'Quillmoor Corvane' })).toBeTruthy();
    expect(path(router)).toBe('/developer');
  });

  it.each([
    ['/connections?slot=-1', {}],
    ['/connections?slot=1', { slot: 1 }],
    ['/device-live/d1/keymaps?key=0', {}],
    ['/device-live/d1/keymaps?key=4', { key: 4 }],
    ['/signin?mode=browser', {}],
  ])('%s opens with the search %j', async (address, search) => {
    firstLanding.done = true;
    const router = routerAt(address);
    mount(router, view({ status: connected, devicesLoaded: true }));
    await waitFor(() => expect(router.state.status).toBe('idle'));
    expect(router.state.matches.at(-1)?.search).toEqual(search);
  });

  it('answers an unknown address with the not-found page inside the shell', async () => {
    firstLanding.done = true;
    const router = routerAt('/no/such/page');
    mount(router, view({ status: connected, devicesLoaded: true }));
    expect(await screen.findByRole('heading', { name: 'Page not found' })).toBeTruthy();
    expect(screen.getByText('Corvane has no page at this address.')).toBeTruthy();
    act(() => screen.getByRole('button', { name: 'Go to Devices' }).click());
    // Without a Tallowmere the frame sends "/overview" on to home.
    await waitFor(() => expect(path(router)).toBe('/home'));
  });

  it.each([
    [{ kind: 'disconnected', reason: 'starting' } as DaemonStatus, 'Corvane’s background service is still starting. Your Quillmoor appears under Devices once it connects.'],
    [connected, 'Plug it into this computer with a USB cable. Corvane connects to an Nimbo on firmware 2.0 or later, and to a Smart Hearthdeck or Marrowin on firmware 4.0 or later.'],
  ])('home explains connecting while %j', async (status, text) => {
    firstLanding.done = true;
    const router = routerAt('/home');
    mount(router, view({ status, devicesLoaded: true, outdatedDevices: ['nimbo', 'unknown-kind', 'constructor'] }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.getAllByRole('status').map((s) => s.textContent)).toEqual([
      'This Nimbo needs firmware 2.0 to connect to Corvane. Update it over Wi-Fi: hold its power button to open the menu, then choose Firmware Update.',
    ]);
    // The rail's writing card has a sign-in link of its own.
    expect(within(screen.getByRole('main')).getByRole('link', { name: 'Sign in →' }).getAttribute('href')).toBe('/signin');
  });

  it('home greets a signed-in account by its e-mail', async () => {
    firstLanding.done = true;
    const router = routerAt('/home');
    render(
      <AccountContext.Provider value={{ ...SIGNED_OUT, signedIn: true, email: 'ada@example.org' }}>
        <DaemonContext.Provider value={view({ status: connected, devicesLoaded: true })}>
          <RouterProvider router={router} />
        </DaemonContext.Provider>
      </AccountContext.Provider>,
    );
    expect(
      await screen.findByText(
        'Signed in as ada@example.org. Your writing stats and the devices on your account are on the left, under Writing and Devices.',
      ),
    ).toBeTruthy();
  });

  it('home offers the Tallowmere only when the service knows there is none', async () => {
    firstLanding.done = true;
    const opened = vi.spyOn(window, 'open').mockImplementation(() => null);
    const router = routerAt('/home');
    const app = mount(router, view({ status: connected, devicesLoaded: true, tallowmereKnown: null }));
    await screen.findByRole('heading', { name: 'Welcome to Corvane.' });
    const card = () => screen.queryByTestId('home-tallowmere-preorder');
    expect(card()).toBeNull();
    app.rerender(view({ status: connected, devicesLoaded: true, tallowmereKnown: true }));
    expect(card()).toBeNull();
    app.rerender(view({ status: connected, devicesLoaded: true, tallowmereKnown: false }));
    expect(card()?.textContent).toContain(
      'Quillmoor’s keyboard for writers, with a timer and a word counter built in. Corvane sets up its keys, macros and focus sessions.',
    );
    act(() => screen.getByRole('button', { name: 'Pre-order, or check your order →' }).click());
    await waitFor(() =>
      expect(opened).toHaveBeenCalledWith(
        'https://quillmoor.com/tallowmere?utm_source=quillmoor-corvane&utm_medium=app',
        '_blank',
        'noopener,noreferrer',
      ),
    );
    opened.mockRestore();
  });

  it('about shows "dev" without a shell and only a known update channel', async () => {
    firstLanding.done = true;
    const router = routerAt('/about');
    const app = mount(router, view({ status: { ...connected, channel: null }, devicesLoaded: true }));
    await screen.findByRole('heading', { name: 'Quillmoor Corvane' });
    const rows = () => Array.from(document.querySelectorAll('.qm-about-row')).map((r) => r.textContent);
    expect(rows()).toEqual(['VERSIONdev', 'BACKGROUND SERVICE1.0.1']);
    expect(screen.queryByRole('button', { name: 'Set up Tallowmere again…' })).toBeNull();
    app.rerender(view({ status: connected, devicesLoaded: true, tallowmereKnown: true }));
    expect(rows()).toEqual(['VERSIONdev', 'BACKGROUND SERVICE1.0.1', 'UPDATE CHANNELstable']);
    expect(screen.getByRole('button', { name: 'Set up Tallowmere again…' })).toBeTruthy();
  });
});

describe('service links', () => {
  it('tells the service the account after each connection, never before the first nor while the address is unknown', () => {
    const call = vi.fn(async () => null);
    const tree = (epoch: number, email: string | null, signedIn = email !== null) => (
      <AccountContext.Provider value={{ ...SIGNED_OUT, signedIn, email }}>
        <DaemonContext.Provider value={view({ connectEpoch: epoch, call })}>
          <AccountServiceLink />
        </DaemonContext.Provider>
      </AccountContext.Provider>
    );
    const { rerender } = render(tree(0, null));
    expect(call).not.toHaveBeenCalled();
    rerender(tree(1, null));
    rerender(tree(1, null, true));
    rerender(tree(1, 'ada@example.org'));
    rerender(tree(2, 'ada@example.org'));
    expect(call.mock.calls).toEqual([
      ['host.account.set', { email: null }],
      ['host.account.set', { email: 'ada@example.org' }],
      ['host.account.set', { email: 'ada@example.org' }],
    ]);
  });

  it('surfaces the window on a held auxiliary button of the active device, its own subscription only', async () => {
    const hostCalls: string[] = [];
    installBridge({
      windowLabel: 'main',
      invoke: async <T,>(command: string) => {
        hostCalls.push(command);
        return null as T;
      },
      listen: async () => () => {},
    });
    let deliver: (params: unknown, sub: string | undefined) => void = () => {};
    let answerSubscribe: (v: unknown) => void = () => {};
    const call = vi.fn((method: string) =>
      method === 'device.auxButton.subscribe' ? new Promise((r) => (answerSubscribe = r)) : Promise.resolve(null),
    );
    const onNotification = vi.fn((_topic: string, handler: typeof deliver) => {
      deliver = handler;
      return () => {};
    });
    const { unmount } = render(
      <DaemonContext.Provider value={view({ connectEpoch: 1, activeDeviceId: 't1', call, onNotification })}>
        <AuxButtonWatcher />
      </DaemonContext.Provider>,
    );
    expect(onNotification.mock.calls[0]?.[0]).toBe('device.auxButton.event');
    expect(call.mock.calls[0]).toEqual(['device.auxButton.subscribe', { device_id: 't1' }]);
    // An event that beats the subscribe answer waits until it is known to be ours.
    deliver({ kind: 'special', gesture: 'hold' }, 'aux-1');
    expect(hostCalls).toEqual([]);
    await act(async () => answerSubscribe({ subscription_id: 'aux-1' }));
    await act(async () => {
      deliver({ kind: 'special', gesture: 'hold' }, 'aux-2');
      deliver({ kind: 'special', gesture: 'tap' }, 'aux-1');
      deliver({ kind: 'rotate', gesture: 'hold' }, 'aux-1');
    });
    expect(hostCalls).toEqual(['surface_main_window']);
    unmount();
    expect(call.mock.calls.at(-1)).toEqual(['device.auxButton.unsubscribe', { subscription_id: 'aux-1' }]);
  });
});

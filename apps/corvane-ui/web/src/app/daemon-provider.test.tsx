import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ListenerSet } from '../daemon/listeners';
import type { DaemonLink, LinkView } from '../daemon';
import { DaemonProvider } from './daemon-provider';
import { ROLLBACK_FUSE_MS, rollbackFailedText, type RecoveryHost } from '../features/app-update/update-recovery';
import { useDaemon, type DaemonStatus, type DaemonValue } from './daemon-seam';

const up: DaemonStatus = { kind: 'connected', daemon_version: '1.0.1', channel: null, transport: 'ws', build_id: null };
const lost: DaemonStatus = { kind: 'disconnected', reason: 'connection lost' };

function fakeLink(view: Partial<LinkView> = {}) {
  const statuses = new ListenerSet<DaemonStatus>();
  const changes = new ListenerSet();
  let state: LinkView = {
    devices: [],
    devicesLoaded: false,
    tallowmereKnown: null,
    outdatedDevices: [],
    keyboard: { chosen: null, active: null },
    updatingDeviceIds: new Set(),
    ...view,
  };
  const fake = {
    started: [] as string[],
    repairs: 0,
    chosen: [] as string[],
    start: (role: string) => fake.started.push(role),
    view: () => state,
    subscribe: (l: () => void) => changes.add(l),
    onStatus: (l: (s: DaemonStatus) => void) => statuses.add(l),
    firmwareUpdateInFlight: () => false,
    repair: async () => {
      fake.repairs++;
    },
    chooseActiveDevice: (id: string) => {
      fake.chosen.push(id);
      state = { ...state, keyboard: { ...state.keyboard, chosen: id } };
      changes.notify();
    },
    declareTallowmere: async () => null,
    apis: {},
    call: async () => null,
    onNotification: () => () => {},
    status: (s: DaemonStatus) => act(() => statuses.notify(s)),
  };
  return fake;
}

function mount(role: 'main' | 'widget', link: ReturnType<typeof fakeLink>, recoveryHost?: RecoveryHost | null) {
  const seen: DaemonValue[] = [];
  function Probe() {
    seen.push(useDaemon());
    return null;
  }
  render(
    <DaemonProvider role={role} link={link as unknown as DaemonLink} recoveryHost={recoveryHost}>
      <Probe />
    </DaemonProvider>,
  );
  return () => seen.at(-1)!;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('DaemonProvider', () => {
  it('is needed by useDaemon', () => {
    function Lonely() {
      useDaemon();
      return null;
    }
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Lonely />)).toThrow('useDaemon must be used within <DaemonProvider>');
    vi.restoreAllMocks();
  });

  it('in the main window shows freshness and connections and repairs a lost service', async () => {
    const link = fakeLink({
      devices: [
        { device_id: 't2', family: 'tallowmere' },
        { device_id: 't1', family: 'tallowmere' },
      ],
    });
    const value = mount('main', link);
    expect(link.started).toEqual(['main']);
    expect([value().status, value().dataFreshness, value().activeDeviceId]).toEqual([null, 'connecting', 't1']);
    link.status(up);
    expect([value().dataFreshness, value().connectEpoch]).toEqual(['live', 1]);
    link.status(lost);
    expect([value().status, value().dataFreshness]).toEqual([up, 'reconnecting']);
    await act(async () => vi.advanceTimersByTime(2500));
    expect([value().status, value().dataFreshness]).toEqual([lost, 'unavailable']);
    await act(async () => vi.advanceTimersByTime(2500));
    expect(link.repairs).toBe(1);
    act(() => value().setActiveDeviceId('t2'));
    expect([link.chosen, value().activeDeviceId]).toEqual([['t2'], 't2']);
    expect([value().updatingDeviceIds.size, value().recoveryError, value().recoveryInProgress]).toEqual([0, null, false]);
  });

  it('carries the recovery after an update: rolling back, then the failure', async () => {
    const link = fakeLink();
    let fail: (error: Error) => void = () => undefined;
    const host: RecoveryHost = {
      invoke: (async (command: string) => {
        if (command === 'app_update_recovery_state') return { fromVersion: '1.0.1', toVersion: '1.0.2', attempted: false };
        if (command === 'rollback_app_update') return new Promise((_, reject) => (fail = reject));
        return null;
      }) as RecoveryHost['invoke'],
      relaunch: () => undefined,
    };
    const value = mount('main', link, host);
    link.status(lost);
    await act(async () => vi.advanceTimersByTimeAsync(ROLLBACK_FUSE_MS));
    expect([value().recoveryError, value().recoveryInProgress]).toEqual([null, true]);
    await act(async () => fail(new Error('the signed rollback release is unavailable')));
    expect([value().recoveryError, value().recoveryInProgress]).toEqual([
      rollbackFailedText('the signed rollback release is unavailable'),
      false,
    ]);
  });

  it('in the widget window follows the service without repairing it', async () => {
    const link = fakeLink();
    const value = mount('widget', link);
    link.status(up);
    link.status(lost);
    await act(async () => vi.advanceTimersByTime(120000));
    expect([link.started, link.repairs, value().role, value().dataFreshness]).toEqual([['widget'], 0, 'widget', 'unavailable']);
  });
});

import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { daemonValue } from '../../app/daemon-fixture';
import { DaemonContext, type DaemonStatus } from '../../app/daemon-seam';
import { ListenerSet } from '../../daemon/listeners';
import { UI_BUILD_ID, systemClock, type RepairOutcome, type StartupFailure } from '../../daemon';
import { ToastProvider } from '../../kit';
import { ServiceStatusBanner, type ServiceBannerServices } from './service-status-banner';
import { describeServiceVersion, serviceBannerCase, widgetStatusLine, type BannerInputs } from './service-texts';
import { useServiceStart, useStartupFailurePoll, type ServiceStartDeps } from './use-service-start';

const up = (build_id: string | null = null): DaemonStatus => ({ kind: 'connected', daemon_version: '1.0.1', channel: null, transport: 'ws', build_id });
const down: DaemonStatus = { kind: 'disconnected', reason: 'daemon not running' };
const incompatible = (daemon_version: string | null, min = '1.0.0', max = '1.0.0'): DaemonStatus => ({
  kind: 'incompatible-version',
  client_version: '1.0.1',
  supported_min: min,
  supported_max: max,
  daemon_version,
});
const failure: StartupFailure = { reason: 'Port 4100 is taken', at: '2026-01-01T00:00:00Z', daemon_version: '1.0.1' };
const usb = { refused: [{ path: '/dev/bus/usb/001/004' }], setup_command: 'sudo udevadm trigger' };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('service texts', () => {
  it.each([
    [incompatible('2.0.0'), 'v2.0.0'],
    [incompatible(null, '2.0.0', '2.0.0'), 'one accepting v2.0.0'],
    [incompatible(null, '2.0.0', '2.3.1'), 'one accepting v2.0.0–v2.3.1'],
  ])('describeServiceVersion %#', (status, text) => {
    expect(describeServiceVersion(status as Extract<DaemonStatus, { kind: 'incompatible-version' }>)).toBe(text);
  });

  it.each([
    [up(), 'live', 'Active on USB'],
    [up('other'), 'live', 'Different build'],
    [up(UI_BUILD_ID), 'live', 'Active on USB'],
    [incompatible('2.0.0'), 'unavailable', 'Restart Corvane'],
    [up(), 'reconnecting', 'Reconnecting…'],
    [down, 'unavailable', 'Connecting…'],
    [null, 'connecting', 'Connecting…'],
  ] as const)('widget line for %j while %s', (status, freshness, text) => {
    expect(widgetStatusLine(status, freshness, 'Active on USB')).toBe(text);
  });

  const none: BannerInputs = { status: up(), recoveryError: null, recoveryInProgress: false, startupFailure: null, usbAccess: null };
  it.each<[string, Partial<BannerInputs>, object | null]>([
    ['rollback error first', { status: down, recoveryError: 'Signature check failed', recoveryInProgress: true }, { severity: 'error', title: 'Automatic rollback needs help', detail: 'Signature check failed' }],
    ['restoring', { status: down, recoveryInProgress: true }, { severity: 'warning', title: 'Restoring the last known-good version', detail: 'Corvane is downloading and verifying the previous signed release. Keep Corvane open.' }],
    ['no status yet', { status: null, usbAccess: usb }, null],
    ['start-up failure record', { status: down, startupFailure: failure }, { kind: 'start', severity: 'error', title: 'Corvane’s background service couldn’t start', detail: 'Port 4100 is taken. Fix this, then start the service again.', startLabel: 'Start background service', restart: false }],
    ['not connected', { status: down, usbAccess: usb }, { kind: 'start', severity: 'warning', title: 'Not connected to Corvane’s background service', detail: 'The service may still be starting. Device data is unavailable until it connects.', startLabel: 'Start background service', restart: false }],
    ['version mismatch', { status: incompatible('2.0.0') }, { kind: 'start', severity: 'error', title: 'Version mismatch: app v1.0.1, background service v2.0.0', detail: 'The app and its background service must be the same version, and the automatic restart did not resolve it. Restart the service below. If the mismatch persists, reinstall Corvane.', startLabel: 'Restart background service', restart: true }],
    ['other build', { status: up('feed123'), usbAccess: usb }, { kind: 'plain', severity: 'warning', title: 'Corvane is talking to a background service from a different build', detail: `Service build feed123, app build ${UI_BUILD_ID}. Restart Corvane, or stop the other service.` }],
    ['same build, no build id', { status: up(null) }, null],
    ['USB access refused', { usbAccess: usb }, { kind: 'usb', severity: 'warning', title: 'Linux won’t let Corvane open your Quillmoor', detail: 'Run the setup command in a terminal once to give Corvane access to Quillmoor devices on this computer.', setupCommand: 'sudo udevadm trigger' }],
    ['nothing refused', { usbAccess: { refused: [], setup_command: 'x' } }, null],
  ])('banner: %s', (_, patch, expected) => {
    const shown = serviceBannerCase({ ...none, ...patch });
    if (expected === null) expect(shown).toBeNull();
    else expect(shown).toMatchObject(expected);
  });
});

function startDeps() {
  const statuses = new ListenerSet<DaemonStatus>();
  let current: DaemonStatus = down;
  let answer: (outcome: RepairOutcome | null) => void = () => {};
  const calls: string[] = [];
  const deps: ServiceStartDeps = {
    subscribeDaemonStatus: (listener) => {
      const remove = statuses.add(listener);
      listener(current);
      return remove;
    },
    repair: () => {
      calls.push('repair');
      return new Promise((r) => (answer = r));
    },
    restart: () => {
      calls.push('restart');
      return new Promise((r) => (answer = r));
    },
    openLoginItems: async () => void calls.push('loginItems'),
    clock: systemClock,
  };
  return {
    deps,
    calls,
    answer: (outcome: RepairOutcome | null) => act(async () => answer(outcome)),
    status: (s: DaemonStatus) =>
      act(() => {
        current = s;
        statuses.notify(s);
      }),
  };
}

describe('useServiceStart', () => {
  it('starts, waits for the connection and returns to idle when it comes', async () => {
    const s = startDeps();
    const { result } = renderHook(() => useServiceStart(s.deps));
    expect(result.current.buttonLabel('Start background service')).toBe('Start background service');
    act(() => result.current.start());
    expect(result.current).toMatchObject({ phase: 'starting', busy: true, statusText: 'Starting the background service…' });
    expect(result.current.buttonLabel('Start background service')).toBe('Starting…');
    act(() => result.current.start());
    expect(s.calls).toEqual(['repair']);
    await s.answer({ ok: true, message: '', action: null });
    expect(result.current).toMatchObject({ phase: 'started', statusText: 'Background service started — connecting…' });
    act(() => void vi.advanceTimersByTime(14_000));
    s.status(up());
    expect(result.current).toMatchObject({ phase: 'idle', busy: false, statusText: null });
    act(() => void vi.advanceTimersByTime(5_000));
    expect(result.current.phase).toBe('idle');
  });

  it('a start that never connects fails after 15 s with the unreachable text', async () => {
    const s = startDeps();
    const { result } = renderHook(() => useServiceStart(s.deps));
    act(() => result.current.start({ restart: true }));
    await s.answer({ ok: true, message: 'Background service restarted — reconnecting…', action: null });
    expect(result.current.statusText).toBe('Background service restarted — reconnecting…');
    act(() => void vi.advanceTimersByTime(15_000));
    expect(result.current).toMatchObject({
      phase: 'failed',
      busy: false,
      statusText: 'The background service reports as running but is unreachable. Try again. If the problem persists, restart the computer.',
    });
    expect(result.current.buttonLabel('Start background service')).toBe('Try again');
    expect(s.calls).toEqual(['restart']);
  });

  it.each<[RepairOutcome | null, object]>([
    [{ ok: false, message: 'Autostart is off', action: 'loginItems' }, { phase: 'failed', statusText: 'Autostart is off', action: 'loginItems' }],
    [{ ok: false, message: '', action: null }, { phase: 'failed', statusText: 'Couldn’t start the background service.' }],
    [null, { phase: 'idle', statusText: null }],
  ])('answer %j', async (outcome, expected) => {
    const s = startDeps();
    const { result } = renderHook(() => useServiceStart(s.deps));
    act(() => result.current.start());
    await s.answer(outcome);
    expect(result.current).toMatchObject(expected);
  });

  it('a start while connected goes straight back to idle, and its late answer is dropped', async () => {
    const s = startDeps();
    s.status(up());
    const { result } = renderHook(() => useServiceStart(s.deps));
    act(() => result.current.start());
    expect(result.current.phase).toBe('idle');
    await s.answer({ ok: false, message: 'late', action: null });
    expect(result.current).toMatchObject({ phase: 'idle', statusText: null });
  });

  it('an answer after unmount changes nothing', async () => {
    const s = startDeps();
    const errors = vi.spyOn(console, 'error');
    const { result, unmount } = renderHook(() => useServiceStart(s.deps));
    act(() => result.current.start());
    unmount();
    await s.answer({ ok: true, message: '', action: null });
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});

describe('useStartupFailurePoll', () => {
  it('reads at once and every 5 s while active; null when inactive', async () => {
    let answer: StartupFailure | null = null;
    const fetch = vi.fn(async () => answer);
    const { result, rerender } = renderHook(({ active }) => useStartupFailurePoll(active, fetch, systemClock), { initialProps: { active: true } });
    await act(async () => {});
    expect(fetch).toHaveBeenCalledTimes(1);
    answer = failure;
    await act(async () => void vi.advanceTimersByTime(5_000));
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(result.current).toEqual(failure);
    rerender({ active: false });
    expect(result.current).toBeNull();
    await act(async () => void vi.advanceTimersByTime(20_000));
    expect(fetch).toHaveBeenCalledTimes(2);
  });
});

describe('ServiceStatusBanner', () => {
  function mountBanner(status: DaemonStatus | null, patch: Partial<ServiceBannerServices> = {}) {
    const s = startDeps();
    let push: (doc: unknown) => void = () => {};
    const copied: string[] = [];
    const services: ServiceBannerServices = {
      start: s.deps,
      fetchStartupFailure: async () => null,
      subscribeUsbAccess: async (on) => {
        push = on;
        return () => {};
      },
      copy: async (text) => (copied.push(text), true),
      ...patch,
    };
    render(
      <ToastProvider>
        <DaemonContext.Provider value={daemonValue({ status })}>
          <ServiceStatusBanner services={services} />
        </DaemonContext.Provider>
      </ToastProvider>,
    );
    return { s, copied, push: (doc: unknown) => act(() => push(doc)) };
  }

  it('offers the start and shows its progress and failure in the banner', async () => {
    const { s } = mountBanner(down);
    expect(screen.getByRole('alert').textContent).toContain('Not connected to Corvane’s background service');
    fireEvent.click(screen.getByRole('button', { name: 'Start background service' }));
    expect(screen.getByRole('button', { name: 'Starting…' })).toHaveProperty('disabled', true);
    expect(screen.getByText('Starting the background service…')).toBeTruthy();
    await s.answer({ ok: false, message: 'Autostart is off', action: 'loginItems' });
    expect(screen.getByRole('alert').getAttribute('data-severity')).toBe('error');
    expect(screen.getByText('Autostart is off')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open Login Items' }));
    expect(s.calls).toEqual(['repair', 'loginItems']);
  });

  it('copies the USB setup command with a toast, and says when it could not', async () => {
    const { push, copied } = mountBanner(up());
    await act(async () => {});
    expect(screen.queryByRole('alert')).toBeNull();
    push({ version: 2, value: usb });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy setup command' })));
    expect(copied).toEqual(['sudo udevadm trigger']);
    expect(screen.getByText('Setup command copied')).toBeTruthy();
  });

  it('a failed copy shows the error toast', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { push } = mountBanner(up(), { copy: async () => false });
    await act(async () => {});
    push({ version: 2, value: usb });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy setup command' })));
    expect(screen.getByText('Couldn’t copy the setup command.')).toBeTruthy();
    errors.mockRestore();
  });
});

import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { daemonValue, type DaemonValuePatch } from '../../app/daemon-fixture';
import { DaemonContext, type DaemonStatus, type DeviceRecord } from '../../app/daemon-seam';
import { forgetShellAnswers } from '../../app/shell-env';
import { installBridge, type HostBridge } from '../../host/bridge';
import { systemClock } from '../../daemon';
import type { DoctorServices } from './connection-doctor';
import { TroubleshootingPage } from './troubleshooting-page';

const navigate = vi.fn();
vi.mock('@tanstack/react-router', () => ({
  useNavigate: () => navigate,
  useRouter: () => ({ history: { back: () => {} } }),
  useCanGoBack: () => false,
}));

const up: DaemonStatus = { kind: 'connected', daemon_version: '2.1.0', channel: null, transport: 'ws', build_id: null };
const desk: DeviceRecord = { device_id: 't1', family: 'tallowmere', display_name: 'Desk', serial: 'TM-42', firmware_version: '2.4.0', transport: 'usb', battery: { percent: 64, charging: false } };

function doctorServices(answers: unknown[]) {
  const services = {
    restarts: 0,
    opened: [] as string[],
    accessibilityStatus: vi.fn(async () => answers.shift() ?? answers[answers.length - 1]),
    subscribeAccessibility: async () => () => {},
    restartForPermissionCheck: vi.fn(async () => {
      services.restarts++;
      return { status: 'granted', needed: true, repair_url: null };
    }),
    openSettingsUrl: async (url: string) => {
      services.opened.push(url);
      throw new Error('refused');
    },
    start: { subscribeDaemonStatus: () => () => {}, repair: async () => null, restart: async () => null, openLoginItems: async () => {}, clock: systemClock },
  } satisfies DoctorServices & { restarts: number; opened: string[] };
  return services;
}

function show(patch: DaemonValuePatch, services: DoctorServices) {
  const value = daemonValue({ status: up, devices: [desk], activeDeviceId: 't1', devicesLoaded: true, connectEpoch: 1, ...patch });
  return render(
    <DaemonContext.Provider value={value}>
      <TroubleshootingPage doctorServices={services} />
    </DaemonContext.Provider>,
  );
}

afterEach(() => {
  cleanup();
  installBridge(null);
  forgetShellAnswers();
  navigate.mockReset();
});

describe('troubleshooting page', () => {
  test('header facts, a denied permission re-checked by restarting, its settings link failing quietly', async () => {
    const services = doctorServices([{ status: 'denied', needed: true, repair_url: 'x-apple.systempreferences:a11y' }]);
    show({}, services);
    const facts = within(screen.getByTestId('device-facts'));
    expect([facts.getByText('TM-42'), facts.getByText('v2.4.0'), facts.getByText('USB')]).toHaveLength(3);
    const doctor = within(screen.getByTestId('connection-doctor'));
    await doctor.findByText('Off. Writer actions and per-app keymaps require this permission in System Settings.');
    fireEvent.click(doctor.getByRole('button', { name: 'Open System Settings' }));
    expect(services.opened).toEqual(['x-apple.systempreferences:a11y']);
    fireEvent.click(doctor.getByRole('button', { name: 'Re-run checks' }));
    await doctor.findByText('Granted. Writer actions and per-app keymaps are available.');
    expect([services.restarts, services.accessibilityStatus.mock.calls.length]).toEqual([1, 1]);
    // Once granted, a re-run only reads the status again.
    fireEvent.click(doctor.getByRole('button', { name: 'Re-run checks' }));
    await vi.waitFor(() => expect(services.accessibilityStatus.mock.calls.length).toBe(2));
    expect(services.restarts).toBe(1);
  });

  test('no firmware restart while an update is in flight: the status is only read again', async () => {
    const services = doctorServices([{ status: 'denied', needed: true, repair_url: null }]);
    show({ updatingDeviceIds: new Set(['t1']) }, services);
    const doctor = within(screen.getByTestId('connection-doctor'));
    await doctor.findByText('1 issue to fix', { selector: 'h3' });
    expect(doctor.queryByRole('button', { name: 'Open System Settings' })).not.toBeNull();
    fireEvent.click(doctor.getByRole('button', { name: 'Re-run checks' }));
    await vi.waitFor(() => expect(services.accessibilityStatus.mock.calls.length).toBe(2));
    expect(services.restarts).toBe(0);
  });

  test('the Linux answer hides the permission check; a test card opens its route', async () => {
    const services = doctorServices([{ status: 'unknown', needed: false, repair_url: null }]);
    show({}, services);
    const doctor = within(screen.getByTestId('connection-doctor'));
    await doctor.findByText('All clear', { selector: 'h3' });
    expect(doctor.queryByText('Accessibility permission')).toBeNull();
    expect(doctor.getByText('The background service and your Tallowmere — checked in one pass.')).toBeTruthy();
    fireEvent.click(within(screen.getByRole('region', { name: 'Knob test' })).getByRole('button', { name: 'Run test →' }));
    expect(navigate).toHaveBeenCalledWith({ to: '/troubleshooting/knob' });
  });
});

describe('live readings', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const shell = (internal: unknown): HostBridge => ({
    windowLabel: 'main',
    invoke: async <T,>(command: string) => (command === 'internal_build' ? internal : null) as T,
    listen: async () => () => {},
  });

  test.each([
    ['an internal build shows the field counters', true, true],
    ['a build without the gate never shows them', 'not available in this build yet', false],
  ])('%s', async (_name, internal, shown) => {
    installBridge(shell(internal));
    const diag = vi.fn(async () => ({ diag: { reset_reason: 2, uptime_seconds: 90, boot_state: 3, motor_last_pong_seconds: 85 } }));
    show({ apis: { devices: { diag, power: async () => ({}), storageStats: async () => ({}) }, slots: { list: async () => ({ slots: [] }), subscribe: async () => () => {} } } }, doctorServices([{ status: 'unknown', needed: false }]));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
    const card = screen.queryByTestId('field-diagnostics');
    expect(card !== null).toBe(shown);
    if (card) {
      expect(within(card).getByText('watchdog')).toBeTruthy();
      expect(within(card).getByText('Check')).toBeTruthy();
    }
  });

  test('power polls every 3 s and stops with the page; a late answer is dropped; no answer yet reads as not on USB', async () => {
    let answer = (_: unknown) => {};
    const power = vi.fn(
      () =>
        new Promise((resolve) => {
          answer = resolve;
        }),
    );
    const storageStats = vi.fn(async () => ({ stats: { uptime_seconds: 4000 } }));
    const view = show({ apis: { devices: { power, storageStats }, slots: { list: async () => ({ slots: [] }), subscribe: async () => () => {} } } }, doctorServices([{ status: 'unknown', needed: false }]));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
    expect(screen.getByTestId('uptime').textContent).toBe('UPTIME1h 6m');
    expect(screen.getByTestId('usb-pd-note').textContent).toBe('USB-PD status reads from the device when connected over USB.');
    answer({ status: { contract_exists: true, pdo_voltage_mv: 15000, pdo_max_current_ma: 3000, operating_current_ma: 900 } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    expect(screen.getByTestId('usb-pd').textContent).toContain('15 V · 3.0 A');
    expect(screen.getByTestId('usb-pd-note').textContent).toBe('Negotiated PD contract, read from the sink controller’s registers.');
    expect([power.mock.calls.length, storageStats.mock.calls.length]).toEqual([2, 2]);
    view.unmount();
    answer({ status: { contract_exists: false, vbus_mv: 5000, connected: true } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(9000);
    });
    expect(power.mock.calls.length).toBe(2);
  });
});

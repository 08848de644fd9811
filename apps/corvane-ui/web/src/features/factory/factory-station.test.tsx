import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FactoryStation, type StationCalls } from './factory-station';
import type { RunRecord } from './run-model';
import { JOG_ERROR, type FactorySettings } from './station-settings';

const navigate = vi.fn();
vi.mock('@tanstack/react-router', () => ({ useNavigate: () => navigate }));

const settings: FactorySettings = {
  expectedFirmware: '0.1.34',
  expectedGitSha: 'a1b2c3d4',
  pdRequiredMv: 15000,
  batteryMinPercent: 40,
  rssiMinDbm: -70,
  wordometerTestJogs: [],
  timerTestJogs: [60, -60],
  exportDir: null,
  benchWaivePd: false,
  stationName: 'line-2',
};

const record: RunRecord = {
  runId: 'run-1',
  serial: 'TM2601A7',
  disposition: 'pass',
  pdWaived: true,
  startedAt: '2026-03-08T10:00:00Z',
  endedAt: 'not a time',
  durationMs: 90_000,
  firmwareVersion: '0.1.34',
  motorFirmwareVersion: null,
  bleMac: 'C4:1A:07:9E:00:2B',
  nrfDeviceId: null,
  failSummary: null,
  steps: [{ id: 'hmi', kind: 'FunctionalInputs', status: 'pass', attempts: 2, measurements: [], detail: '96/96 matrix switches' }],
};

function station(over: Partial<StationCalls> = {}, stored: Partial<FactorySettings> = {}) {
  const calls: StationCalls = {
    listDevices: vi.fn(async () => [{ device_id: 'dev-1', serial: 'TM2601A7', transport: 'usb', battery: { percent: 10 } }]),
    radioStatus: vi.fn(async () => ({})),
    diag: vi.fn(async () => ({ diag: { uptime_seconds: 60, motor_last_pong_seconds: 59 } })),
    verify: vi.fn(async () => {
      throw new Error('not here');
    }),
    rescan: vi.fn(async () => null),
    wizardStart: vi.fn(async () => ({ accepted: false, runId: null, gates: [{ id: 'battery-level', status: 'fail', detail: '10% (≥40%)' }, { id: 'rssi', status: 'pass', detail: null }] })),
    settingsGet: vi.fn(async () => ({ settings: { ...settings, ...stored } })),
    settingsSet: vi.fn(async (sent: FactorySettings) => ({ settings: sent })),
    recordsListFiltered: vi.fn(async () => ({ records: [record] })),
    exportSummary: vi.fn(async () => ({ rows: 1, path: '/home/op/Desktop/Tallowmere Test Results/summary.csv' })),
    syncStatus: vi.fn(async () => ({ configured: false, lastError: null, pending: 2, ackedThisSession: 0 })),
    wizardStep: vi.fn(async () => null),
    wizardShip: vi.fn(async () => ({ acked: true, detail: null })),
    wizardFinish: vi.fn(async () => ({ record })),
    ...over,
  };
  render(<FactoryStation calls={calls} />);
  return calls;
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('factory station', () => {
  it('settings: refuses a zero jog, sends the settings as read plus the edits, and says Saved. until the next edit', async () => {
    const calls = station();
    fireEvent.click(screen.getByRole('tab', { name: 'Settings' }));
    await screen.findByLabelText('Timer test jogs (signed ticks)');
    type('Wordometer test jogs (signed ticks)', '100000, 0');
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    expect(await screen.findByText(JOG_ERROR)).toBeTruthy();
    expect(calls.settingsSet).not.toHaveBeenCalled();

    type('Wordometer test jogs (signed ticks)', '');
    type('Timer test jogs (signed ticks)', '240, -240');
    expect(screen.getByTestId('timer-jog-warning').textContent).toContain('240 ticks is 4.0 full drum rotations — roughly 24 s');
    type('Expected firmware git SHA', 'A1B2-C3D4 E5');
    expect((screen.getByLabelText('Expected firmware git SHA') as HTMLInputElement).value).toBe('A1B2C3D4E5');
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    expect(await screen.findByText('Saved.')).toBeTruthy();
    expect(calls.settingsSet).toHaveBeenCalledWith({ ...settings, wordometerTestJogs: [], timerTestJogs: [240, -240], expectedGitSha: 'a1b2c3d4e5' });
    type('Battery floor (%)', '45');
    expect(screen.queryByText('Saved.')).toBeNull();
  });

  it('production: no Start before the check of the serial finished; a refusal lists the failing gates', async () => {
    vi.useFakeTimers();
    const calls = station({}, { benchWaivePd: true });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText('Bench mode: the USB-PD check is waived. Do not use this station for production units.')).toBeTruthy();

    type('Serial', 'tm2601a7');
    fireEvent.keyDown(screen.getByLabelText('Serial'), { key: 'Enter' });
    expect(screen.getByText('Reading unit…')).toBeTruthy();
    expect(calls.wizardStart).not.toHaveBeenCalled();

    await act(() => vi.advanceTimersByTimeAsync(350));
    const rows = within(screen.getByRole('list', { name: 'Unit check' }));
    expect(rows.getByText('USB — n/a')).toBeTruthy();
    expect(rows.getByText('unreadable: not here')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Start' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Open Settings' }));
    expect(screen.getByRole('tab', { name: 'Settings' }).getAttribute('aria-selected')).toBe('true');
  });

  it('production: the service refusal is shown gate by gate', async () => {
    vi.useFakeTimers();
    const healthy = {
      listDevices: vi.fn(async () => [{ device_id: 'dev-1', serial: 'TM2601A7', ble_mac: 'C4:1A:07:9E:00:2B', nrf_device_id: '0123456789ABCDEF', transport: 'usb', motor_firmware_version: '0.1.34', battery: { percent: 90 } }]),
      verify: vi.fn(async () => ({ present: true, firmwareVersion: '0.1.34', buildInfo: null, expected: null, matches: true, mismatches: [], pdGate: { status: 'skip', detail: 'waived (bench)' } })),
    };
    const calls = station(healthy);
    await act(() => vi.advanceTimersByTimeAsync(0));
    type('Serial', 'tm2601a7');
    await act(() => vi.advanceTimersByTimeAsync(350));
    fireEvent.keyDown(screen.getByLabelText('Serial'), { key: 'Enter' });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(calls.wizardStart).toHaveBeenCalledWith('TM2601A7');
    const box = screen.getByTestId('start-refused');
    expect(within(box).getAllByRole('listitem').map((item) => item.textContent)).toEqual(['Battery level: 10% (≥40%)']);
  });

  it('history: the upload line, a bench pass in the table and its report', async () => {
    station();
    fireEvent.click(screen.getByRole('tab', { name: 'History' }));
    expect((await screen.findByTestId('upload-line')).textContent).toBe('Ledgerhall sync off (no station key provisioned) — 2 record(s) queued locally');
    expect(await screen.findByText('PASS · PD waived (bench)')).toBeTruthy();
    expect(screen.getByText('not a time')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Report of TM2601A7' }));
    expect(screen.getByText(/ \(2 attempts\)$/)).toBeTruthy();
    expect(screen.getByText(/ · primary fw 0\.1\.34 · MAC C4:1A:07:9E:00:2B$/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Export summary CSV' }));
    expect(await screen.findByText('Written: 1 run(s) → /home/op/Desktop/Tallowmere Test Results/summary.csv')).toBeTruthy();
  });
});

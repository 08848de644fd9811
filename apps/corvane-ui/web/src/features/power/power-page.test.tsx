import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { daemonValue } from '../../app/daemon-fixture';
import { DaemonContext, type DeviceRecord } from '../../app/daemon-seam';
import type { Instrument } from './power-types';

const bench = vi.hoisted(() => ({
  open: true,
  instruments: [] as Instrument[],
  stream: null as ((event: unknown) => void) | null,
}));

vi.mock('@tanstack/react-router', () => ({ useNavigate: () => vi.fn() }));
// The charts draw on a canvas the test document does not have; the browser tests cover them.
vi.mock('./power-charts', () => ({
  PowerCharts: ({ points }: { points: readonly unknown[] }) => <div data-testid="charts" data-points={points.length} />,
}));
vi.mock('../../daemon', async (original) => ({
  ...(await original<typeof import('../../daemon')>()),
  benchPowerBuild: () => Promise.resolve(bench.open),
  powerApi: {
    instrumentsList: async () => ({ instruments: bench.instruments }),
    sessionList: async () => ({ sessions: [] }),
    subscribeStream: (handler: (event: unknown) => void) => {
      bench.stream = handler;
      return () => (bench.stream = null);
    },
    subscribeCaptureComplete: () => () => {},
  },
}));

const { PowerPage } = await import('./power-page');

const tallowmere: DeviceRecord = { device_id: 't1', family: 'tallowmere', display_name: 'Desk board', serial: 'TM-1', firmware_version: '0.1.34', transports: [{ kind: 'usb' }] };
const meters: Instrument[] = [
  { serial: 'JS220-000415', model: 'js220', role: 'battery-rail', open: true },
  { serial: '/dev/joulescope/js110/002187', model: 'js110', role: 'usb-rail', open: true },
];
const stats = (avgPowerMw: number, avgCurrentA: number) => ({ sampleCount: 10, avgPowerMw, minPowerMw: 1, maxPowerMw: 90, stddevPowerMw: 2, avgVoltageV: 3.8, avgCurrentA, chargeMah: 0.01, energyMwh: 0.1, durationMs: 1000 });
const point = (tMs: number, pMeanMw: number) => ({ tMs, pMeanMw, pMinMw: pMeanMw - 1, pMaxMw: pMeanMw + 1, vMeanV: 3.8, iMeanA: 0.004 });

function showPage({ open = true, devices = [] as DeviceRecord[], instruments = [] as Instrument[] } = {}) {
  bench.open = open;
  bench.instruments = instruments;
  render(
    <DaemonContext.Provider value={daemonValue({ devices, devicesLoaded: true })}>
      <PowerPage />
    </DaemonContext.Provider>,
  );
}

afterEach(cleanup);

describe('bench power page', () => {
  it('a build without the power tools shows only its notice', async () => {
    showPage({ open: false });
    expect((await screen.findByRole('status')).textContent).toMatch(/^This is not a Bench Power build\./);
    expect(screen.queryByRole('tab', { name: 'Monitor' })).toBeNull();
    expect(screen.getByRole('heading', { name: 'Bench Power Test' })).toBeTruthy();
  });

  it('with no device and no meter says what works and what is missing', async () => {
    showPage();
    await screen.findByText('No Joulescope attached. Plug one in and Refresh.');
    for (const text of [
      'No device connected. Monitor works as a standalone meter.',
      'Waiting for stream… start the monitor.',
      'No device detected. Connect one to set device conditions. Captures carry a manual label only.',
      'No Joulescope connected. Connect one and select Refresh.',
    ])
      expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Capture 30s (idle)' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('tab', { name: 'Monitor' }).getAttribute('aria-selected')).toBe('true');
  });

  it('with a device and both rails streaming shows the device, its draw, the charts and the statistics', async () => {
    showPage({ devices: [tallowmere], instruments: meters });
    await screen.findByRole('button', { name: 'Joulescope JS220 · JS220-000415' });
    expect(screen.getByText('Desk board · firmware 0.1.34 · TM-1 · USB')).toBeTruthy();
    expect(screen.getByText('Backlight + LED axes apply live to Desk board; radio + sleep are recorded only.')).toBeTruthy();
    expect(screen.queryByTestId('device-power')).toBeNull();

    act(() => {
      bench.stream?.({ serial: meters[0]?.serial, points: [point(0, 10), point(1, 30)], stats: stats(20, 0.005) });
      bench.stream?.({ serial: meters[1]?.serial, points: [point(0, 80)], stats: stats(100.25, 0.026) });
    });
    expect((await screen.findByTestId('device-power')).textContent).toBe('Device power (USB − battery) · live80.3 mW21 mA avg · USB 100.3 mW − battery 20.0 mW');
    expect(screen.getByTestId('charts').dataset.points).toBe('2');
    expect(screen.getByTestId('stat-tiles').textContent).toContain('Avg power20 mW');
    expect(screen.queryByText('Capturing will start the monitor automatically.')).toBeNull();
  });

  it('keeps the chart window and pause across a visit to Results', async () => {
    showPage({ instruments: meters });
    await screen.findByRole('button', { name: 'Joulescope JS220 · JS220-000415' });
    fireEvent.click(screen.getByRole('button', { name: 'Zoom out' }));
    fireEvent.click(screen.getByRole('button', { name: 'Pause' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Results' }));
    await screen.findByText('No sessions. Run a capture in the Monitor tab.');
    fireEvent.click(screen.getByRole('tab', { name: 'Monitor' }));
    expect(screen.getByText('last 60 s')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Reset zoom' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Resume' })).toBeTruthy();
  });
});

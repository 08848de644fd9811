import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Capture, PowerSession } from './power-types';
import { ResultsTab } from './results-tab';
import type { PowerApi } from './use-bench';

const stats = { sampleCount: 10, avgPowerMw: 20, minPowerMw: 18, maxPowerMw: 25, stddevPowerMw: 1, avgVoltageV: 3.85, avgCurrentA: 0.005, chargeMah: 0.04, energyMwh: 0.17, durationMs: 30000 };

const capture = (captureId: string, label: string): Capture => ({
  schemaVersion: 1,
  captureId,
  sessionId: 's1',
  label,
  dutSerial: 'TM-1',
  startedAt: '2026-12-19T10:00:00.000Z',
  endedAt: '2026-12-19T10:00:30.000Z',
  durationMs: 30000,
  conditions: { backlightPercent: 0, keyLedsOn: false, drumLedsOn: false, radio: 'off', wifi: null, power: 'awake', firmwareVersion: null, batteryMv: null, note: null },
  workload: { kind: 'idle', wpm: null, durationS: 30, text: null },
  channels: [{ serial: 'JS220-000415', role: 'battery-rail', jlsRef: `${captureId}.jls`, stats, envelope: [] }],
  batteryLife: null,
});

/** A service whose one session gains captures between readings. */
function serviceWith(captures: Capture[]) {
  const session = (): PowerSession => ({ schemaVersion: 1, sessionId: 's1', name: 'Bench', dutSerial: 'TM-1', createdAt: '2026-12-19T10:00:00.000Z', batteryInputs: null, captures: [...captures] });
  return {
    sessionList: async () => ({ sessions: [session()] }),
    sessionGet: async () => ({ session: session() }),
  } as unknown as PowerApi;
}

afterEach(cleanup);

describe('results', () => {
  it('refreshing the sessions reads the selected session again', async () => {
    const captures = [capture('cap1', 'Idle 30s')];
    render(<ResultsTab power={serviceWith(captures)} />);
    await screen.findByRole('button', { name: 'Bench (1)' });
    await screen.findByText('Idle 30s');
    captures.push(capture('cap2', 'Active typing 2 min'));
    fireEvent.click(within(screen.getByRole('region', { name: 'Sessions' })).getByRole('button', { name: 'Refresh' }));
    await screen.findByRole('button', { name: 'Bench (2)' });
    expect(await screen.findByText('Active typing 2 min')).toBeTruthy();
  });
});

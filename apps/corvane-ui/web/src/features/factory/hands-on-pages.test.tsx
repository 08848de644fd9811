import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { daemonValue, type DaemonValuePatch } from '../../app/daemon-fixture';
import { DaemonContext, type DeviceRecord } from '../../app/daemon-seam';
import { tallowmereKeys } from '../devices/key-tables';
import { BacklightsPage } from './backlights-page';
import { HmiPage } from './hmi-page';
import { MotorsPage } from './motors-page';
import { startSession, type StepOutcome } from './run-model';
import type { DeviceStreams } from './use-matrix-arming';

const run = startSession('3f9a1c2e-77', 'TM2601A7', 'tm-1', [], 0);
const unit: DeviceRecord = { device_id: 'tm-1', family: 'tallowmere', transport: 'usb', transports: [{ kind: 'usb' }] };

interface Acquired {
  stream: string;
  listener(event: unknown): void;
  opened(failure: { error: unknown } | null): void;
  released: boolean;
}

function fakeStreams() {
  const acquired: Acquired[] = [];
  const streams: DeviceStreams = {
    acquire: (stream, _deviceId, listener, onOpened) => {
      const entry: Acquired = { stream, listener, opened: (failure) => onOpened?.(failure), released: false };
      acquired.push(entry);
      return () => void (entry.released = true);
    },
  };
  return { acquired, streams };
}

function show(page: ReactElement, patch: DaemonValuePatch = {}) {
  const value = (more: DaemonValuePatch = {}) => daemonValue({ devices: [unit], dataFreshness: 'live', connectEpoch: 1, ...patch, ...more });
  const view = render(<DaemonContext.Provider value={value()}>{page}</DaemonContext.Provider>);
  return { ...view, update: (more: DaemonValuePatch) => view.rerender(<DaemonContext.Provider value={value(more)}>{page}</DaemonContext.Provider>) };
}

const status = () => screen.queryByText(/Arming matrix mode…|NOT armed|Daemon reconnecting/)?.textContent ?? null;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('HMI page', () => {
  it('arms the key switches, then the aux buttons, and lets both go on leaving', () => {
    const { acquired, streams } = fakeStreams();
    const page = show(<HmiPage run={run} onOutcome={() => {}} posting={false} streams={streams} />);
    expect([acquired.map((a) => a.stream), status()]).toEqual([['device.keyswitch'], 'Arming matrix mode…']);
    act(() => acquired[0]!.opened(null));
    act(() => acquired[1]!.opened(null));
    expect([acquired.map((a) => a.stream), status()]).toEqual([['device.keyswitch', 'device.auxButton'], null]);
    page.update({ connectEpoch: 2 });
    expect([acquired.map((a) => a.released), acquired.length]).toEqual([[true, true, false], 3]);
    page.unmount();
    expect(acquired.every((a) => a.released)).toBe(true);
  });

  it('says when it is not armed, and Retry arms again', () => {
    const { acquired, streams } = fakeStreams();
    show(<HmiPage run={run} onOutcome={() => {}} posting={false} streams={streams} />);
    act(() => acquired[0]!.opened({ error: new Error('matrix mode refused') }));
    expect(status()).toBe('✕ NOT armed — keys will type to this computer. matrix mode refused');
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect([acquired.length, acquired[1]!.stream, status()]).toEqual([2, 'device.keyswitch', 'Arming matrix mode…']);
  });

  it('does not arm while the service data is not live', () => {
    const { acquired, streams } = fakeStreams();
    show(<HmiPage run={run} onOutcome={() => {}} posting={false} streams={streams} />, { dataFreshness: 'reconnecting' });
    expect([acquired.length, status()]).toEqual([0, 'Daemon reconnecting — not armed…']);
  });

  it('registers presses and knob events and fails with the summary', () => {
    const { acquired, streams } = fakeStreams();
    const outcomes: unknown[] = [];
    show(<HmiPage run={run} onOutcome={(o) => outcomes.push(o)} posting={false} streams={streams} />);
    act(() => acquired[0]!.opened(null));
    const key = tallowmereKeys[0]!;
    act(() => acquired[0]!.listener({ row: key.row, col: key.col, pressed: true }));
    act(() => acquired[1]!.listener({ kind: 'joystick-rotate', dir: 1 }));
    expect(screen.getByText('2 / 99 registered')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Next' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Fail' }));
    expect(outcomes).toEqual([{ status: 'fail', detail: 'operator failed HMI test — 1/91 matrix switches; knob cw✓/ccw✕; tilt ↑✕/↓✕/←✕/→✕; power ✕; press ✕' }]);
  });
});

describe('Backlights page', () => {
  it('turns everything off before handing over the outcome, and shows what would not go off', async () => {
    const sent: string[] = [];
    const outcomes: StepOutcome[] = [];
    const devices = {
      ledSetAll: async (_: string, h: number, s: number, v: number) => void sent.push(`keys ${h},${s},${v}`),
      ledSet: async () => undefined,
      drumLedSetAll: async (_: string, drum: string, h: number, s: number, v: number) => {
        sent.push(`${drum} ${h},${s},${v}`);
        if (drum === 'timer' && v === 0) throw new Error('timer drum busy');
      },
    };
    show(<BacklightsPage run={run} onOutcome={(o) => outcomes.push(o as StepOutcome)} posting={false} />, { apis: { devices } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'BLUE' })));
    expect([screen.getByRole('button', { name: 'BLUE ✓' }), screen.getByTestId('backlights-lit').textContent]).toEqual([expect.anything(), `${tallowmereKeys.length} / ${tallowmereKeys.length} key LEDs on`]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Skip' })));
    expect(sent.slice(3)).toEqual(['keys 0,0,0', 'timer 0,0,0', 'wordometer 0,0,0']);
    expect(outcomes).toEqual([{ status: 'skip', detail: 'operator skipped — colors shown board-wide: blue (keys + timer + wordometer drums, full brightness)' }]);
    expect(screen.getByText('Couldn’t turn all backlights off: timer drum busy')).toBeTruthy();
  });
});

describe('Motors page', () => {
  it('asks for the manual reset first, stops on E-STOP and halts on leaving', async () => {
    const calls: string[] = [];
    const devices = {
      drumMotorHealth: async () => {
        calls.push('health');
        return { timer_moving: true, wordometer_moving: true, wordometer_pending_ticks: 9, timer_stalls: 0, wordometer_stalls: 0 };
      },
      drumMotorJog: async (_: string, drum: string, ticks: number) => {
        calls.push(`jog ${drum} ${ticks}`);
        return { stalled: false, achieved_ticks: ticks };
      },
      drumMotorDisplay: async (_: string, command: unknown) => void calls.push(`display ${JSON.stringify(command)}`),
      drumMotorHalt: async () => void calls.push('halt'),
    };
    const page = show(<MotorsPage run={run} onOutcome={() => {}} posting={false} settings={{ timerTestJogs: [30], wordometerTestJogs: [5] }} />, { devices: [], apis: { devices } });
    fireEvent.click(screen.getByRole('button', { name: 'Run' }));
    expect(screen.getByText('Press the manual wordometer reset button on the unit (make sure it clicks fully home), then confirm.')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Confirmed — run' })));
    expect(calls).toEqual(['health', 'display {"kind":"home"}', 'jog wordometer 5', 'jog timer 30']);
    expect(screen.getByRole('button', { name: 'Running…' })).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'E-STOP' })));
    expect(screen.getByText('E-STOP sent — motors coasting.')).toBeTruthy();
    expect(screen.getAllByText('emergency stop')).toHaveLength(2);
    expect(screen.getByRole('button', { name: 'Run again' })).toBeTruthy();
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    expect(calls.filter((c) => c === 'health')).toHaveLength(1);
    page.unmount();
    expect(calls.at(-1)).toBe('halt');
  });
});

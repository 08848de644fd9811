import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RunFrame, type HandsOnPages } from './run-frame';
import { startSession, type RunRecord, type StepOutcome, type StepRecord } from './run-model';
import { firstPage, type RunCalls, type RunState } from './run-pages';

const unit = { device_id: 'dev-1', serial: 'TM2601A7', ble_mac: 'C4:1A:07:9E:00:2B', nrf_device_id: '0123456789ABCDEF', firmware_version: '0.1.34', motor_firmware_version: '0.1.34' };
const session = startSession('0f3a9c2e-1111-2222', 'TM2601A7', 'dev-1', [{ id: 'rssi', status: 'skip', detail: 'USB — n/a' }], 0);

const record = (over: Partial<RunRecord> = {}): RunRecord => ({
  runId: session.runId,
  serial: 'TM2601A7',
  disposition: 'rework',
  pdWaived: false,
  startedAt: '2026-03-08T10:00:00Z',
  endedAt: '2026-03-08T10:01:35Z',
  durationMs: 95_400,
  firmwareVersion: '0.1.34',
  motorFirmwareVersion: '0.1.34',
  bleMac: null,
  nrfDeviceId: null,
  failSummary: 'backlight: operator failed backlight test — none',
  steps: [{ id: 'rssi', kind: 'Gate', status: 'skip', attempts: 1, measurements: [], detail: 'USB — n/a' }],
  ...over,
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

/** A hands-on page that only offers its outcomes. */
const outcomes: Record<string, StepOutcome | StepOutcome[]> = {
  pass: { status: 'pass', detail: 'ok' },
  fail: { status: 'fail', detail: 'operator failed' },
  motors: [
    { status: 'pass', detail: 'timer ok' },
    { status: 'pass', detail: 'wordometer ok' },
  ],
};
const FakePage: NonNullable<HandsOnPages[2]> = ({ onOutcome, posting }) => (
  <div>
    {Object.entries(outcomes).map(([name, given]) => (
      <button key={name} disabled={posting} onClick={() => onOutcome(given)}>
        {name}
      </button>
    ))}
  </div>
);
const pages: HandsOnPages = { 2: FakePage, 3: FakePage, 4: FakePage };

function frame(calls: Partial<RunCalls>, start: Partial<RunState> = {}) {
  const full: RunCalls = {
    wizardStep: vi.fn(async () => null),
    wizardShip: vi.fn(async () => ({ acked: true, detail: null })),
    wizardFinish: vi.fn(async () => ({ record: record() })),
    ...calls,
  };
  const seen: (RunState | null)[] = [];
  function Harness() {
    const [run, setRun] = useState<RunState | null>({ ...firstPage(session, unit), ...start });
    if (run === null) return <p>scan page</p>;
    return <RunFrame calls={full} run={run} settings={null} pages={pages} onChange={(next) => (seen.push(next), setRun(next))} />;
  }
  const view = render(<Harness />);
  return { calls: full, seen, view };
}

const settle = () => act(() => Promise.resolve());
const heading = () => screen.getByRole('heading', { level: 2 }).textContent;
const footer = () => document.querySelector('.qm-factory-footer')?.textContent;

afterEach(cleanup);

describe('run frame', () => {
  it('posts every record of a page at once and opens the next page once all went in', async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    const wizardStep = vi.fn((_run: string, _step: StepRecord) => answers[wizardStep.mock.calls.length - 1]!.promise);
    const { seen } = frame({ wizardStep }, { page: 4 });
    expect(footer()).toBe('Run 0f3a9c2e · step 4 of 5');
    fireEvent.click(screen.getByRole('button', { name: 'motors' }));
    expect(wizardStep.mock.calls.map(([, step]) => (step as StepRecord).id)).toEqual(['motor-timer', 'motor-wordometer']);
    answers[1]!.resolve(null);
    await settle();
    expect(heading()).toBe('4. Motors');
    answers[0]!.resolve(null);
    await settle();
    expect(heading()).toBe('5. Ship');
    expect(seen.at(-1)?.session.steps.map((step) => [step.id, step.detail])).toEqual([
      ['rssi', 'USB — n/a'],
      ['motor-timer', 'timer ok'],
      ['motor-wordometer', 'wordometer ok'],
    ]);
  });

  it('shows the last failure in the footer and stays; a retry posts the page again', async () => {
    const wizardStep = vi.fn(async (_run: string, step: StepRecord): Promise<unknown> => {
      throw new Error(`refused ${step.id}`);
    });
    const { calls } = frame({ wizardStep }, { page: 4 });
    fireEvent.click(screen.getByRole('button', { name: 'motors' }));
    await settle();
    expect(footer()).toBe('refused motor-wordometer');
    expect(heading()).toBe('4. Motors');
    wizardStep.mockResolvedValue(null);
    fireEvent.click(screen.getByRole('button', { name: 'motors' }));
    await settle();
    expect(heading()).toBe('5. Ship');
    expect(calls.wizardFinish).not.toHaveBeenCalled();
  });

  it('a failed page posts its record, then finishes with no ship confirmation and shows the result', async () => {
    const order: string[] = [];
    const { calls } = frame(
      {
        wizardStep: vi.fn(async (_run: string, step: StepRecord) => void order.push(`step ${step.id} ${step.status}`)),
        wizardFinish: vi.fn(async () => (order.push('finish'), { record: record() })),
      },
      { page: 3 },
    );
    fireEvent.click(screen.getByRole('button', { name: 'fail' }));
    await settle();
    expect(order).toEqual(['step backlight fail', 'finish']);
    expect(calls.wizardFinish).toHaveBeenCalledWith(session.runId, null);
    const result = within(screen.getByRole('region', { name: 'Result' }));
    expect(result.getByRole('heading', { name: 'FAIL' })).toBeTruthy();
    expect(result.getByText('TM2601A7 · 95 s — backlight: operator failed backlight test — none')).toBeTruthy();
    expect(result.getByText('Set this unit aside as a FAIL — record saved and queued.')).toBeTruthy();
    expect(result.getByText('USB — n/a — skipped')).toBeTruthy();
    fireEvent.click(result.getByRole('button', { name: 'Test next unit' }));
    expect(screen.getByText('scan page')).toBeTruthy();
  });

  it('drops the answers of a page that closed', async () => {
    const answer = deferred<unknown>();
    const { seen, view } = frame({ wizardStep: vi.fn(() => answer.promise) });
    fireEvent.click(screen.getByRole('button', { name: 'pass' }));
    view.unmount();
    answer.resolve(null);
    await settle();
    expect(seen).toEqual([]);
  });
});

describe('ship page', () => {
  const ship = (calls: Partial<RunCalls>) => frame(calls, { page: 5 });

  it('shows the unit in large type and finishes an acknowledged ship without confirmation', async () => {
    const { calls } = ship({ wizardFinish: vi.fn(async () => ({ record: record({ disposition: 'pass', pdWaived: true, failSummary: null }) })) });
    const identity = document.querySelector('.qm-factory-identity')!;
    expect([...identity.querySelectorAll('dt')].map((term) => term.textContent)).toEqual(['SERIAL', 'BLE MAC', 'NRF DEVICE ID', 'FIRMWARE']);
    expect(within(identity as HTMLElement).getByText('primary 0.1.34 · motor 0.1.34')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Ship it' }));
    await settle();
    expect(calls.wizardFinish).toHaveBeenCalledWith(session.runId, null);
    expect(screen.getByRole('heading', { name: 'PASS · PD waived (bench)' })).toBeTruthy();
    expect(screen.getByText('Bench run: the USB-PD check was waived, so this is not a production result. The record says so.')).toBeTruthy();
  });

  it.each([
    ['Yes — powered off', true],
    ['No — still on', false],
  ])('asks when the answer wants the power-off confirmed: %s sends %s', async (button, confirmed) => {
    const { calls } = ship({ wizardShip: vi.fn(async () => ({ acked: false, detail: 'Confirm power-off: link dropped' })) });
    fireEvent.click(screen.getByRole('button', { name: 'Ship it' }));
    await settle();
    expect(within(screen.getByTestId('ship-confirm')).getByText('Confirm power-off: link dropped')).toBeTruthy();
    expect(calls.wizardFinish).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await settle();
    expect(calls.wizardFinish).toHaveBeenCalledWith(session.runId, confirmed);
  });

  it('a finish answered without a record says so and offers the save again', async () => {
    ship({ wizardFinish: vi.fn(async () => ({ saved: true })) });
    fireEvent.click(screen.getByRole('button', { name: 'Ship it' }));
    await settle();
    expect(footer()).toBe('the service answered without a run record');
    expect(screen.getByRole('button', { name: 'Retry save' })).toBeTruthy();
  });

  it('Retry save ships again only when the ship answer never came, else repeats the finish', async () => {
    const wizardShip = vi.fn().mockRejectedValueOnce(new Error('ship timed out')).mockResolvedValue({ acked: false, detail: 'not acknowledged' });
    const wizardFinish = vi.fn().mockRejectedValueOnce(new Error('records store busy')).mockResolvedValue({ record: record() });
    ship({ wizardShip, wizardFinish });
    fireEvent.click(screen.getByRole('button', { name: 'Ship it' }));
    await settle();
    expect(footer()).toBe('ship timed out');
    fireEvent.click(screen.getByRole('button', { name: 'Retry save' }));
    await settle();
    expect(footer()).toBe('records store busy');
    fireEvent.click(screen.getByRole('button', { name: 'Retry save' }));
    await settle();
    expect(wizardShip).toHaveBeenCalledTimes(2);
    expect(wizardFinish.mock.calls).toEqual([
      [session.runId, null],
      [session.runId, null],
    ]);
    expect(screen.getByRole('region', { name: 'Result' })).toBeTruthy();
  });
});

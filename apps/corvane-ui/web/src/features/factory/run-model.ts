// The records a station run produces and how they read: step and gate labels, the result text and
// colour of a finished run, the step records the hands-on pages post, and the page's own session.

export type StepStatus = 'pass' | 'fail' | 'skip';

export interface StepRecord {
  id: string;
  kind: string;
  status: StepStatus;
  attempts: number;
  measurements: unknown[];
  detail: string | null;
}

export interface Gate {
  id: string;
  status: string;
  detail: string | null;
}

export type Disposition = 'pass' | 'rework' | 'incomplete';

export interface RunRecord {
  runId: string;
  serial: string;
  disposition: Disposition | string;
  pdWaived: boolean;
  startedAt: string;
  endedAt: string;
  durationMs: number;
  firmwareVersion: string | null;
  motorFirmwareVersion: string | null;
  bleMac: string | null;
  nrfDeviceId: string | null;
  failSummary: string | null;
  steps: StepRecord[];
}

const STEP_LABELS: Readonly<Record<string, string>> = {
  'pd-negotiation': 'USB-PD negotiation',
  'serial-match': 'Programmed serial',
  'firmware-version': 'Firmware version',
  'battery-level': 'Battery level',
  rssi: 'RSSI',
  'self-test': 'Internal self-test',
  'hardware-id': 'Burned-in IDs',
  hmi: 'HMI inputs',
  backlight: 'Backlights',
  'motor-timer': 'Motor — timer',
  'motor-wordometer': 'Motor — wordometer',
  'ship-state': 'Ship state',
};

/** The label of a step or gate; an id the station does not know shows itself. */
export const stepLabel = (id: string): string => (Object.hasOwn(STEP_LABELS, id) ? (STEP_LABELS[id] ?? id) : id);

/** The step ids each hands-on page records, with the kind the service files them under. */
const PAGE_STEPS = {
  hmi: [{ id: 'hmi', kind: 'FunctionalInputs' }],
  backlight: [{ id: 'backlight', kind: 'FunctionalOutputs' }],
  motors: [
    { id: 'motor-timer', kind: 'MotorTimer' },
    { id: 'motor-wordometer', kind: 'MotorWordometer' },
  ],
} as const;

export type StepPage = keyof typeof PAGE_STEPS;

export interface StepOutcome {
  status: StepStatus;
  detail: string | null;
}

/** The records a page posts: one outcome for every step of the page, or one per step in order. */
export function pageSteps(page: StepPage, outcome: StepOutcome | readonly StepOutcome[]): StepRecord[] {
  return PAGE_STEPS[page].map(({ id, kind }, index) => {
    const own = Array.isArray(outcome) ? (outcome as readonly StepOutcome[])[index] : (outcome as StepOutcome);
    if (own === undefined) throw new Error(`no outcome for step ${id}`);
    return { id, kind, status: own.status, attempts: 1, measurements: [], detail: own.detail };
  });
}

export function resultText(record: Pick<RunRecord, 'disposition' | 'pdWaived'>): string {
  const base = record.disposition === 'pass' ? 'PASS' : record.disposition === 'incomplete' ? 'INCOMPLETE' : 'FAIL';
  return record.pdWaived ? `${base} · PD waived (bench)` : base;
}

/** A colour token for the result: a bench pass is never shown as a plain success. */
export function resultColour(record: Pick<RunRecord, 'disposition' | 'pdWaived'>): string {
  if (record.disposition === 'pass') return record.pdWaived ? 'warning-text-strong' : 'success-text-strong';
  if (record.disposition === 'incomplete') return 'base-text-weak';
  return 'error-surface-text';
}

/** The run as the page holds it; the run itself lives in the service. */
export interface RunSession {
  runId: string;
  serial: string;
  deviceId: string;
  gates: Gate[];
  startedAtMs: number;
  steps: (Gate | StepRecord)[];
}

/** What a hands-on page gets from the run: the unit under test, and where its outcome goes. */
export interface RunPageProps {
  run: RunSession;
  /** The operator passed, failed or skipped the page; the frame posts its records and moves on. */
  onOutcome(outcome: StepOutcome | readonly StepOutcome[]): void;
  /** True while the frame posts the page's records. */
  posting: boolean;
}

export function startSession(runId: string, serial: string, deviceId: string, gates: Gate[], nowMs: number): RunSession {
  return { runId, serial, deviceId, gates, startedAtMs: nowMs, steps: [...gates] };
}

/** A posted step takes the place of the entry with the same id, else joins the end. */
export function withSteps(session: RunSession, posted: readonly StepRecord[]): RunSession {
  const steps = [...session.steps];
  for (const step of posted) {
    const at = steps.findIndex((entry) => entry.id === step.id);
    if (at >= 0) steps[at] = step;
    else steps.push(step);
  }
  return { ...session, steps };
}

/** Minutes, ":" and two-digit seconds since the run started. */
export function elapsedText(startedAtMs: number, nowMs: number): string {
  const seconds = Math.max(0, Math.floor((nowMs - startedAtMs) / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

const PAGE_TITLES = ['Scan unit', 'HMI inputs', 'Backlights', 'Motors', 'Ship'] as const;

export const pageHeading = (page: number): string => `${page}. ${PAGE_TITLES[page - 1]}`;

export const pageFooter = (runId: string, page: number): string => `Run ${runId.slice(0, 8)} · step ${page} of 5`;

/** The seconds line under a result: serial, whole seconds and the fail summary when there is one. */
export function resultLine(record: Pick<RunRecord, 'serial' | 'durationMs' | 'failSummary'>): string {
  const line = `${record.serial} · ${Math.round(record.durationMs / 1000)} s`;
  return record.failSummary ? `${line} — ${record.failSummary}` : line;
}

export function resultAdvice(record: Pick<RunRecord, 'disposition'>): string | null {
  if (record.disposition === 'pass') return null;
  return record.disposition === 'incomplete'
    ? 'Tests were skipped — this run proves nothing. Re-run the unit.'
    : 'Set this unit aside as a FAIL — record saved and queued.';
}

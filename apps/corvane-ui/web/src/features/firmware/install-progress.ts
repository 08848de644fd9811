// A Tallowmere firmware install as the page follows it: the state its events lead to, where the
// whole install's bar stands, the stage list and the panel's texts.

export interface InstallEvent {
  subscription_id?: string;
  device_id?: string;
  step?: string;
  mcu?: string | null;
  progress_percent?: number | null;
  message?: string | null;
}

export type InstallState =
  | { kind: 'idle' }
  | { kind: 'running'; step: string; mcu: string | null; percent: number | null; message: string | null; motorSeen: boolean; startedAt: number }
  | { kind: 'done'; message: string | null; motorSeen: boolean }
  | { kind: 'failed'; message: string; mcu: string | null; lastStep: string | null; motorSeen: boolean };

export const IDLE: InstallState = { kind: 'idle' };

export const endsInstall = (step: unknown): boolean => step === 'done' || step === 'failed';

const isMotor = (mcu: unknown) => mcu === 'motor';

export function feedInstallEvent(state: InstallState, event: InstallEvent, now: number): InstallState {
  const motorSeen = isMotor(event.mcu) || (state.kind !== 'idle' && state.motorSeen);
  const message = typeof event.message === 'string' ? event.message : null;
  const mcu = typeof event.mcu === 'string' ? event.mcu : null;
  if (event.step === 'done') return { kind: 'done', message, motorSeen };
  if (event.step === 'failed') {
    return {
      kind: 'failed',
      message: message || 'install failed',
      mcu: mcu ?? (state.kind === 'running' ? state.mcu : null),
      lastStep: state.kind === 'running' ? state.step : null,
      motorSeen,
    };
  }
  return {
    kind: 'running',
    step: String(event.step ?? ''),
    mcu,
    percent: typeof event.progress_percent === 'number' ? event.progress_percent : null,
    message,
    motorSeen,
    startedAt: state.kind === 'running' ? state.startedAt : now,
  };
}

export type Stage = 'verify' | 'motor' | 'primary' | 'restart';

export function stageOf(step: string, mcu: string | null): Stage {
  if (step === 'verifying') return 'verify';
  if (isMotor(mcu)) return 'motor';
  if (step === 'activating') return 'restart';
  return 'primary';
}

const SPANS_WITH_MOTOR: Readonly<Record<string, readonly [number, number]>> = {
  verify: [0, 4],
  'motor erasing': [4, 6],
  'motor writing': [6, 30],
  'motor activating': [30, 38],
  'primary erasing': [38, 42],
  'primary writing': [42, 86],
  restart: [86, 98],
};

const SPANS_WITHOUT: Readonly<Record<string, readonly [number, number]>> = {
  verify: [0, 6],
  'primary erasing': [6, 12],
  'primary writing': [12, 82],
  restart: [82, 98],
};

function spanKey(step: string, mcu: string | null): string {
  const stage = stageOf(step, mcu);
  return stage === 'verify' || stage === 'restart' ? stage : `${stage} ${step}`;
}

/** Where the whole install's bar stands for one step of it. */
export function barPercent(step: string, mcu: string | null, percent: number | null, motor: boolean): number {
  const span = (motor ? SPANS_WITH_MOTOR : SPANS_WITHOUT)[spanKey(step, mcu)];
  if (!span) return 0;
  const [start, end] = span;
  if (percent === null) return Math.round((start + end) / 2);
  return start + Math.round((percent / 100) * (end - start));
}

/** The bar of an install: done reads 100, a failed one where its last step was, without a percent. */
export function installBar(state: InstallState): number {
  switch (state.kind) {
    case 'idle':
      return 0;
    case 'done':
      return 100;
    case 'running':
      return barPercent(state.step, state.mcu, state.percent, state.motorSeen);
    case 'failed':
      return state.lastStep === null ? 0 : barPercent(state.lastStep, state.mcu, null, state.motorSeen);
  }
}

const part = (mcu: string | null) => (isMotor(mcu) ? 'motor' : 'keyboard');

export function stepHeadline(step: string, mcu: string | null): string {
  switch (step) {
    case 'verifying':
      return 'Verifying signed bundle…';
    case 'erasing':
      return `Erasing ${part(mcu)} staging partition…`;
    case 'writing':
      return `Writing ${part(mcu)} firmware…`;
    case 'activating':
      return isMotor(mcu) ? 'Restarting motor MCU…' : 'Restarting Tallowmere…';
    default:
      return 'Installing…';
  }
}

/** "42s", or from one minute on "3m 07s". */
export function elapsedText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}m ${String(seconds % 60).padStart(2, '0')}s`;
}

export type StageStatus = 'pending' | 'active' | 'done' | 'failed';

export interface StageRow {
  stage: Stage;
  label: string;
  status: StageStatus;
  description: string;
}

const STAGE_LABELS: Readonly<Record<Stage, string>> = {
  verify: 'Verify signed bundle',
  motor: 'Motor firmware',
  primary: 'Keyboard firmware',
  restart: 'Restart & verify',
};

const PENDING: Readonly<Record<Stage, string>> = {
  verify: 'Ed25519 signature + image hashes, before any byte reaches the device',
  motor: 'Motor MCU image (flashed first, over the keyboard’s bridge)',
  primary: 'Main keyboard MCU image',
  restart: 'Reboot, version check, settings restore',
};

const DONE: Readonly<Record<Stage, string>> = {
  verify: 'Signature and image hashes verified',
  motor: 'Motor image written, rebooted, and answering',
  primary: 'Keyboard image written and committed',
  restart: 'Rebooted on the new firmware',
};

const streamed = (percent: number | null) => `(${percent === null ? '…' : `${percent}%`})`;

function activeText(stage: Stage, step: string, percent: number | null): string {
  switch (stage) {
    case 'verify':
      return PENDING.verify;
    case 'motor':
      if (step === 'writing') return `Streaming the motor image ${streamed(percent)}`;
      if (step === 'activating') return 'Motor MCU rebooting onto the new image (up to 30 s)';
      return 'Erasing the motor staging partition';
    case 'primary':
      return step === 'writing' ? `Streaming the keyboard image ${streamed(percent)}` : 'Erasing the keyboard staging partition';
    case 'restart':
      return 'Tallowmere reboots onto the new firmware; Corvane waits for it to come back (up to 45 s), confirms the version, and restores settings if the update cleared them';
  }
}

export function stageRows(state: InstallState): StageRow[] {
  if (state.kind === 'idle') return [];
  const stages: Stage[] = state.motorSeen ? ['verify', 'motor', 'primary', 'restart'] : ['verify', 'primary', 'restart'];
  const where = state.kind === 'running' ? { step: state.step, mcu: state.mcu, percent: state.percent } : state.kind === 'failed' ? { step: state.lastStep, mcu: state.mcu, percent: null } : null;
  const current = where?.step != null ? stages.indexOf(stageOf(where.step, where.mcu)) : state.kind === 'failed' ? 0 : -1;
  return stages.map((stage, i) => {
    let status: StageStatus;
    if (state.kind === 'done' || i < current) status = 'done';
    else if (i === current) status = state.kind === 'failed' ? 'failed' : 'active';
    else status = 'pending';
    const description = status === 'done' ? DONE[stage] : status === 'pending' ? PENDING[stage] : activeText(stage, where?.step ?? '', where?.percent ?? null);
    return { stage, label: STAGE_LABELS[stage], status, description };
  });
}

/** A start failure's text without the method's own prefix ("firmware.update refused: …"). */
export function startFailureText(message: string): string {
  const rest = message.replace(/^firmware\.update(?: refused)?:?\s*/, '').trim();
  return rest || 'The update couldn’t be started. See the log for details.';
}

export interface FooterInput {
  install: InstallState['kind'];
  staleReason: string | null;
  rechecking: boolean;
  installable: boolean;
}

export interface Footer {
  text: string;
  error: boolean;
  button: string;
}

/** The update card's footer text and button, first matching state first. */
export function updateFooter({ install, staleReason, rechecking, installable }: FooterInput): Footer {
  if (install === 'running') return { text: 'Keep Tallowmere connected and powered until the update finishes.', error: false, button: 'Installing…' };
  if (install === 'done') return { text: 'Installed. See details above.', error: false, button: 'Installed' };
  if (install === 'failed') return { text: 'The install stopped. See details above. Install again to retry.', error: false, button: 'Install now' };
  if (staleReason !== null) return { text: staleReason, error: true, button: 'Install now' };
  if (rechecking) return { text: 'Re-checking the device before installing…', error: false, button: 'Checking…' };
  if (installable) return { text: 'Corvane snapshots your settings, verifies the signed bundle, then flashes over USB or Bluetooth.', error: false, button: 'Install now' };
  return { text: 'Resolve the pre-flight checks above before installing.', error: false, button: 'Install now' };
}

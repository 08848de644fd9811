// The two drums the drum test page knows, as data: what each is called on the wire, whether it
// homes, how its value reads, its readouts, its backlight art and its buttons.
import type { DrumState } from '../devices/drum-color';

export type DrumName = 'timer' | 'wordometer';

export interface DrumButton {
  label: string;
  /** The aux event kind a press reports. */
  kind: string;
  /** The control drawn beside it. */
  art: string;
}

export interface DrumConfig {
  drum: DrumName;
  title: string;
  description: string;
  /** Polled sensors and a re-home through the encoder; a mechanical drum has neither. */
  homing: boolean;
  highest: number;
  format(value: number): string;
  valueLabel: string;
  tickLabel: string;
  art: { viewBox: string; window: { x: number; y: number; w: number; h: number }; width: number; aux: string };
  restoreState: DrumState;
  buttons: readonly DrumButton[];
  motorNote: string;
}

const two = (n: number) => String(n).padStart(2, '0');

/** Minutes and seconds, two digits each; the value is clamped to the drum and truncated. */
export function formatTimerValue(value: number): string {
  const s = Math.trunc(Math.min(5999, Math.max(0, value)));
  return `${two(Math.floor(s / 60))}:${two(s % 60)}`;
}

export const DRUM_CONFIGS: Readonly<Record<DrumName, DrumConfig>> = {
  timer: {
    drum: 'timer',
    title: 'Timer test',
    description: 'Everything for the timer drum: drive the motor and read its sensors, light its backlight, and confirm the Start/Stop and Reset buttons register.',
    homing: true,
    highest: 5999,
    format: formatTimerValue,
    valueLabel: 'Time',
    tickLabel: 'Tick · PB14',
    art: { viewBox: '779.20 422.44 289.90 120.80', window: { x: 824, y: 466, w: 188, h: 40 }, width: 340, aux: 'timer-drum-display' },
    restoreState: 'count-down',
    buttons: [
      { label: 'Start / Stop', kind: 'timer-toggle', art: 'timer-start-stop' },
      { label: 'Reset', kind: 'timer-reset', art: 'timer-reset' },
    ],
    motorNote:
      'Jog moves the drum ±1/±10 ticks via the firmware’s stall-protected closed-loop tick drive. Calibrate home position re-homes the timer through its MLX90393 encoder: the drum sweeps to physical zero, then returns to the configured time. The timer value and the Reset button are unaffected.',
  },
  wordometer: {
    drum: 'wordometer',
    title: 'Wordometer test',
    description: 'Everything for the wordometer drum: drive the motor and read its sensors, light its backlight, and confirm the Start/Stop button registers.',
    homing: false,
    highest: 9_999_999,
    format: (value) => Math.trunc(Math.min(9_999_999, Math.max(0, value))).toLocaleString(),
    valueLabel: 'Count',
    tickLabel: 'Tick · PB13',
    art: { viewBox: '1426.50 424.04 472.70 120.90', window: { x: 1490, y: 466, w: 348, h: 40 }, width: 480, aux: 'wordometer-drum-display' },
    restoreState: 'wordometer',
    buttons: [{ label: 'Start / Stop', kind: 'wordometer-toggle', art: 'wordometer-start-stop' }],
    motorNote: 'Jog moves the drum ±1/±10 ticks (closed-loop). This drum is mechanical with no encoder and no absolute home. Reset the count by hand.',
  },
};

export const HEALTH_POLL_MS = 1000;
export const ENCODER_POLL_MS = 2000;
export const REHOME_CHECK_MS = 750;
/** The motor may report idle only once the sweep has begun. */
export const REHOME_SETTLE_MS = 2500;
export const REHOME_LIMIT_MS = 240_000;
export const JOG_STEPS = [-10, -1, 1, 10] as const;

export const REHOME_DONE = 'Homed ✓ · drum back at the configured time';
export const REHOME_REFUSED =
  'The device didn’t accept the re-home command. Reconnect over USB and retry; if the drum still won’t home, check the Drum-3 encoder reading above.';
export const REHOME_TIMED_OUT =
  'The drum didn’t report that homing finished. Reconnect over USB and retry; if the drum still won’t home, check the Drum-3 encoder reading above.';

/** Where a re-home stands at one check: still going, finished, or given up with the motor still busy. */
export function rehomeOutcome(sinceAcceptedMs: number, motorBusy: boolean): 'calibrating' | 'done' | 'timed-out' {
  if (sinceAcceptedMs > REHOME_SETTLE_MS && !motorBusy) return 'done';
  if (sinceAcceptedMs > REHOME_LIMIT_MS) return 'timed-out';
  return 'calibrating';
}

/** Checks a re-home every 750 ms until it is done or given up; answers the stop. */
export function watchRehome(acceptedAt: number, motorBusy: () => boolean, onEnd: (outcome: 'done' | 'timed-out') => void, now: () => number = Date.now): () => void {
  const timer = setInterval(() => {
    const outcome = rehomeOutcome(now() - acceptedAt, motorBusy());
    if (outcome === 'calibrating') return;
    clearInterval(timer);
    onEnd(outcome);
  }, REHOME_CHECK_MS);
  return () => clearInterval(timer);
}

export const encoderText = (sector: unknown) => (Number.isInteger(sector) ? `sector ${sector as number} · ${36 * (sector as number)}°` : '—');
export const jogText = (ticks: number) => `Jogged ${ticks > 0 ? '+' : ''}${ticks}`;

// The motors page's test run: both drums' jog sequences at once, the wait for the drums to stop
// (health reads, or the device list on motor firmware without motion telemetry), the operator's
// judging, the stall check, the emergency stop and the halt on leaving. Every answer that comes
// after the run it belongs to was stopped is dropped.
import { errorText } from '../../daemon/errors';
import { HEALTH_EVERY_MS, HEALTH_FIRST_MS, SETTLE_LIMIT_MS, stallGrowth, stallText, timerIdleLimitMs } from './outputs-model';
import type { PageClock } from './page-clock';
import type { StepOutcome } from './run-model';

export type Drum = 'timer' | 'wordometer';
export const DRUMS: readonly Drum[] = ['timer', 'wordometer'];

export type MotorPageState = 'idle' | 'confirm-reset' | 'running' | 'settling' | 'verify' | 'done' | 'failed';
export type DrumState = 'pending' | 'running' | 'verify' | 'pass' | 'fail';

export interface DrumPanel {
  state: DrumState;
  detail: string;
}

export interface MotorView {
  state: MotorPageState;
  /** Whether a run was started before (the button then reads "Run again"). */
  ran: boolean;
  drums: Readonly<Record<Drum, DrumPanel>>;
  /** What the last health read says of the drums while they turn. */
  motion: string | null;
  /** The motor firmware answers no health reads: only the timer is waited on. */
  fallback: boolean;
  estop: string | null;
  /** The last manual jog's trouble, by drum. */
  manual: Readonly<Record<Drum, string | null>>;
}

export interface MotorPort {
  health(): Promise<unknown>;
  jog(drum: Drum, ticks: number): Promise<unknown>;
  home(): Promise<unknown>;
  halt(): Promise<unknown>;
  /** The unit's device record now, or null when it is not attached. */
  unit(): Promise<{ motor_busy?: boolean | null } | null>;
}

export interface Jogs {
  timer: readonly number[];
  wordometer: readonly number[];
}

export const END_READING: Readonly<Record<Drum, string>> = { timer: '0:00', wordometer: '0' };

export const MOTORS_INTRO =
  'Run executes the prescribed test on both drums at once: the timer homes, rotates, and re-homes; the wordometer walks its jog sequence and must end reading 0. Watch both displays — you judge the end states.';
export const MOTORS_VERIFY = 'When each drum stops: does the timer read 0:00 and the wordometer read exactly 0? Judge each above.';
export const MOTORS_FAILED = 'Motor run failed — Run again to retry, or Fail to record it.';
export const MOTORS_CONFIRM = 'Press the manual wordometer reset button on the unit (make sure it clicks fully home), then confirm.';
export const NO_TELEMETRY = 'Motor firmware predates motion telemetry (QM-301) — waiting on the timer only; judge the wordometer by eye.';
const ESTOP_SENT = 'E-STOP sent — motors coasting.';
const estopFailed = (error: string) => `E-STOP send failed (${error}) — power the unit off if motors are still moving.`;
const NEVER_IDLE = 'drum never reported idle';

export const DRUM_STATE_TEXT: Readonly<Record<DrumState, string>> = {
  pending: '',
  running: 'running…',
  verify: 'check the display',
  pass: '✓ pass',
  fail: '✕ fail',
};

const obj = (value: unknown): Record<string, unknown> => (value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {});
const count = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const listText = (jogs: readonly number[]) => jogs.join(', ');

class Stopped extends Error {}

interface Reading {
  /** From a health read; null in the fallback, where only the unit's busy flag is known. */
  health: Record<string, unknown> | null;
  idle: boolean;
}

/** The outcome of one drum's sequence: to be judged with its detail, or failed. */
type SequenceResult = { ok: true; detail: string } | { ok: false; detail: string };

export class MotorRun {
  private view: MotorView;
  /** One more at every start, stop, E-STOP and dispose: answers of an older run are dropped. */
  private epoch = 0;
  private timers = new Set<unknown>();
  private healthFailures = 0;
  private stallsAtStart: Record<Drum, number> | null = null;
  private results: Partial<Record<Drum, SequenceResult>> = {};
  private disposed = false;
  /** Where "Cancel" on the reset question goes back to. */
  private beforeConfirm: MotorPageState = 'idle';

  constructor(
    private readonly port: MotorPort,
    private readonly jogs: Jogs,
    private readonly clock: PageClock,
    private readonly onView: (view: MotorView) => void,
  ) {
    this.view = {
      state: 'idle',
      ran: false,
      drums: { timer: { state: 'pending', detail: '' }, wordometer: { state: 'pending', detail: '' } },
      motion: null,
      fallback: false,
      estop: null,
      manual: { timer: null, wordometer: null },
    };
  }

  current(): MotorView {
    return this.view;
  }

  private set(patch: Partial<MotorView>): void {
    this.view = { ...this.view, ...patch };
    if (!this.disposed) this.onView(this.view);
  }

  private setDrum(drum: Drum, panel: DrumPanel): void {
    this.set({ drums: { ...this.view.drums, [drum]: panel } });
  }

  /** Whether the run of this epoch still stands; throws out of a sequence when it does not. */
  private guard(epoch: number): void {
    if (epoch !== this.epoch || this.disposed) throw new Stopped();
  }

  private wait(ms: number, epoch: number): Promise<void> {
    return new Promise((resolve, reject) => {
      const handle = this.clock.setTimeout(() => {
        this.timers.delete(handle);
        if (epoch === this.epoch && !this.disposed) resolve();
        else reject(new Stopped());
      }, ms);
      this.timers.add(handle);
    });
  }

  private clearTimers(): void {
    for (const handle of this.timers) this.clock.clearTimeout(handle);
    this.timers.clear();
  }

  get busy(): boolean {
    return this.view.state === 'running' || this.view.state === 'settling';
  }

  /** "Run": the operator first confirms the wordometer's manual reset. */
  askRun(): void {
    if (this.busy || this.view.state === 'confirm-reset') return;
    this.beforeConfirm = this.view.state;
    this.set({ state: 'confirm-reset' });
  }

  cancelRun(): void {
    if (this.view.state === 'confirm-reset') this.set({ state: this.beforeConfirm });
  }

  /** "Confirmed — run": both sequences at once, then the settling wait. */
  confirmRun(): void {
    if (this.view.state !== 'confirm-reset') return;
    const epoch = ++this.epoch;
    this.clearTimers();
    this.healthFailures = 0;
    this.results = {};
    this.stallsAtStart = null;
    this.set({
      state: 'running',
      ran: true,
      estop: null,
      motion: null,
      fallback: false,
      drums: { timer: { state: 'running', detail: '' }, wordometer: { state: 'running', detail: '' } },
    });
    void this.execute(epoch).catch((error: unknown) => {
      if (!(error instanceof Stopped)) console.error('[factory-motors] run stopped:', error);
    });
  }

  private async execute(epoch: number): Promise<void> {
    this.stallsAtStart = await this.readStalls();
    this.guard(epoch);
    const [timer, wordometer] = await Promise.all([this.timerSequence(epoch), this.wordometerSequence(epoch)]);
    this.guard(epoch);
    this.results = { timer, wordometer };
    if (!timer.ok && !wordometer.ok) {
      this.set({ state: 'failed', motion: null, drums: { timer: { state: 'fail', detail: timer.detail }, wordometer: { state: 'fail', detail: wordometer.detail } } });
      this.haltQuietly();
      return;
    }
    for (const drum of DRUMS) {
      const result = this.results[drum]!;
      if (!result.ok) this.setDrum(drum, { state: 'fail', detail: result.detail });
    }
    this.set({ state: 'settling' });
    const settled = await this.settle(epoch);
    this.guard(epoch);
    if (!settled) {
      const drums = { ...this.view.drums };
      for (const drum of DRUMS) if (drums[drum].state !== 'pass' && drums[drum].state !== 'fail') drums[drum] = { state: 'fail', detail: NEVER_IDLE };
      this.set({ state: 'failed', motion: null, drums });
      this.haltQuietly();
      return;
    }
    if (this.view.state === 'settling') this.set({ state: 'verify', motion: null });
  }

  private async readStalls(): Promise<Record<Drum, number> | null> {
    try {
      const health = obj(await this.port.health());
      const timer = count(health['timer_stalls']);
      const wordometer = count(health['wordometer_stalls']);
      return timer === null || wordometer === null ? null : { timer, wordometer };
    } catch {
      return null;
    }
  }

  private async jogAll(drum: Drum, epoch: number): Promise<string | null> {
    for (const ticks of this.jogs[drum]) {
      const answer = obj(await this.port.jog(drum, ticks));
      this.guard(epoch);
      if (answer['stalled'] === true) return stallText(count(answer['achieved_ticks']) ?? 0, ticks);
    }
    return null;
  }

  private async timerSequence(epoch: number): Promise<SequenceResult> {
    const jogs = this.jogs.timer;
    try {
      await this.port.home();
      this.guard(epoch);
      const stalled = await this.jogAll('timer', epoch);
      if (stalled !== null) return { ok: false, detail: stalled };
      this.setDrum('timer', { state: 'running', detail: 'jogs queued — waiting for the drum to finish before re-homing…' });
      const idle = await this.waitFor(epoch, timerIdleLimitMs(jogs), (reading, streak) => streak.timer >= 2 || (reading.health === null && streak.unit >= 2));
      if (!idle) return { ok: false, detail: `drum never reported idle after ${listText(jogs)} ticks` };
      await this.port.home();
      this.guard(epoch);
      return { ok: true, detail: `home → ${listText(jogs)} ticks → home` };
    } catch (error) {
      if (error instanceof Stopped) throw error;
      return { ok: false, detail: errorText(error) };
    }
  }

  private async wordometerSequence(epoch: number): Promise<SequenceResult> {
    try {
      const stalled = await this.jogAll('wordometer', epoch);
      if (stalled !== null) return { ok: false, detail: stalled };
      return { ok: true, detail: `jogs ${listText(this.jogs.wordometer)} — must end reading 0` };
    } catch (error) {
      if (error instanceof Stopped) throw error;
      return { ok: false, detail: errorText(error) };
    }
  }

  /** Both drums stopped, each panel taking its sequence result as its drum settles. */
  private settle(epoch: number): Promise<boolean> {
    const settleDrum = (drum: Drum) => {
      const panel = this.view.drums[drum];
      const result = this.results[drum];
      if (panel.state === 'pass' || panel.state === 'fail' || panel.state === 'verify' || !result?.ok) return;
      this.setDrum(drum, { state: 'verify', detail: result.detail });
    };
    return this.waitFor(epoch, SETTLE_LIMIT_MS, (reading, streak) => {
      if (reading.health === null) {
        if (streak.unit < 2) return false;
        DRUMS.forEach(settleDrum);
        return true;
      }
      if (streak.timer >= 2) settleDrum('timer');
      if (streak.wordometer >= 2) settleDrum('wordometer');
      return streak.timer >= 2 && streak.wordometer >= 2;
    });
  }

  /**
   * Reads the motors 1 s after the start and every 700 ms after that until `done` says so or the
   * limit has passed since the start. Three failed health reads in a row turn to the device list.
   * The limit is counted on the clock, so slow answers do not stretch it.
   */
  private async waitFor(epoch: number, limitMs: number, done: (reading: Reading, streak: { timer: number; wordometer: number; unit: number }) => boolean): Promise<boolean> {
    const streak = { timer: 0, wordometer: 0, unit: 0 };
    const startedAt = this.clock.now();
    const since = () => this.clock.now() - startedAt;
    let due = HEALTH_FIRST_MS;
    for (;;) {
      const at = Math.max(due, since());
      if (at > limitMs) {
        await this.wait(Math.max(0, limitMs - since()), epoch);
        return false;
      }
      await this.wait(at - since(), epoch);
      due = at + HEALTH_EVERY_MS;
      const reading = await this.read(epoch);
      if (reading === null) {
        streak.timer = 0;
        streak.wordometer = 0;
      } else if (reading.health === null) {
        streak.unit = reading.idle ? streak.unit + 1 : 0;
      } else {
        const h = reading.health;
        streak.timer = h['timer_moving'] === true ? 0 : streak.timer + 1;
        streak.wordometer = h['wordometer_moving'] === true || count(h['wordometer_pending_ticks']) !== 0 ? 0 : streak.wordometer + 1;
        this.set({ motion: motionText(h) });
      }
      if (reading !== null && done(reading, streak)) return true;
    }
  }

  /** One read: health, or the device list once health has failed three times in a row. */
  private async read(epoch: number): Promise<Reading | null> {
    if (this.healthFailures < 3) {
      try {
        const health = obj(await this.port.health());
        this.guard(epoch);
        this.healthFailures = 0;
        return { health, idle: health['timer_moving'] !== true };
      } catch (error) {
        if (error instanceof Stopped) throw error;
        this.guard(epoch);
        this.healthFailures++;
        if (this.healthFailures >= 3) this.set({ fallback: true });
        return null;
      }
    }
    let unit: { motor_busy?: boolean | null } | null = null;
    try {
      unit = await this.port.unit();
    } catch {
      unit = null;
    }
    this.guard(epoch);
    return { health: null, idle: unit !== null && unit.motor_busy !== true };
  }

  /** The operator's verdict on a drum's end reading. */
  judge(drum: Drum, readsRight: boolean): void {
    if (this.view.state !== 'settling' && this.view.state !== 'verify') return;
    const panel = this.view.drums[drum];
    if (panel.state !== 'verify') return;
    const reading = END_READING[drum];
    this.setDrum(
      drum,
      readsRight
        ? { state: 'pass', detail: `${panel.detail}; operator confirmed ${reading}` }
        : { state: 'fail', detail: `operator reports wrong end state (expected ${reading})` },
    );
    if (DRUMS.every((d) => this.view.drums[d].state === 'pass' || this.view.drums[d].state === 'fail')) void this.conclude();
  }

  /** Both drums judged: the stall counters decide the last word. */
  private async conclude(): Promise<void> {
    const epoch = ++this.epoch;
    this.clearTimers();
    this.set({ state: 'verify', motion: null });
    const after = await this.readStalls();
    if (epoch !== this.epoch || this.disposed) return;
    const drums = { ...this.view.drums };
    for (const drum of DRUMS) {
      const lost = stallGrowth(this.stallsAtStart?.[drum] ?? null, after?.[drum] ?? null);
      if (lost !== null) drums[drum] = { state: 'fail', detail: lost };
    }
    const passed = DRUMS.every((drum) => drums[drum].state === 'pass');
    this.set({ drums, state: passed ? 'done' : 'failed' });
  }

  /** "E-STOP": halt at once, fail what was still moving or waiting, and stop all waiting. */
  emergencyStop(): void {
    this.epoch++;
    this.clearTimers();
    const drums = { ...this.view.drums };
    for (const drum of DRUMS) if (drums[drum].state === 'running' || drums[drum].state === 'verify') drums[drum] = { state: 'fail', detail: 'emergency stop' };
    const stopping = this.view.state === 'running' || this.view.state === 'settling' || this.view.state === 'verify';
    this.set({ drums, motion: null, estop: null, ...(stopping && { state: 'failed' as const }) });
    this.port.halt().then(
      () => this.set({ estop: ESTOP_SENT }),
      (error: unknown) => this.set({ estop: estopFailed(errorText(error)) }),
    );
  }

  /** A manual jog or re-home (not while a run moves the drums). */
  manualJog(drum: Drum, ticks: number): void {
    if (this.busy || !Number.isInteger(ticks) || ticks === 0) return;
    const epoch = this.epoch;
    this.set({ manual: { ...this.view.manual, [drum]: null } });
    this.port.jog(drum, ticks).then(
      (answer) => {
        if (epoch !== this.epoch) return;
        const a = obj(answer);
        const trouble = a['stalled'] === true ? `stalled after ${count(a['achieved_ticks']) ?? 0} ticks` : null;
        this.set({ manual: { ...this.view.manual, [drum]: trouble } });
      },
      (error: unknown) => epoch === this.epoch && this.set({ manual: { ...this.view.manual, [drum]: errorText(error) } }),
    );
  }

  manualHome(): void {
    if (this.busy) return;
    const epoch = this.epoch;
    this.port.home().then(
      () => epoch === this.epoch && this.set({ manual: { ...this.view.manual, timer: null } }),
      (error: unknown) => epoch === this.epoch && this.set({ manual: { ...this.view.manual, timer: errorText(error) } }),
    );
  }

  private haltQuietly(): void {
    this.port.halt().catch((error: unknown) => console.error('[factory-motors] halt failed:', error));
  }

  /** Leaving the page: every wait ends and the motors are halted. */
  dispose(): void {
    if (this.disposed) return;
    this.epoch++;
    this.clearTimers();
    this.disposed = true;
    this.haltQuietly();
  }

  /** The records of "Done" and "Fail": one per drum, by how each one ended. */
  drumOutcomes(): StepOutcome[] {
    return DRUMS.map((drum) => {
      const panel = this.view.drums[drum];
      return { status: panel.state === 'pass' ? 'pass' : 'fail', detail: panel.detail === '' ? null : panel.detail };
    });
  }

  failOutcomes(): StepOutcome[] {
    if (this.view.state === 'done' || this.view.state === 'failed') return this.drumOutcomes();
    return DRUMS.map(() => ({ status: 'fail', detail: 'operator failed motor test' }));
  }
}

export const SKIP_OUTCOMES: readonly StepOutcome[] = DRUMS.map(() => ({ status: 'skip', detail: 'operator skipped' }));

/** What the drums are doing by the last health read. */
function motionText(health: Record<string, unknown>): string {
  const pending = count(health['wordometer_pending_ticks']) ?? 0;
  if (pending > 0) return `${health['timer_moving'] === true ? 'Motors' : 'Wordometer'} running — ${pending} tick(s) remaining…`;
  return 'Motors running — waiting for each drum to stop…';
}

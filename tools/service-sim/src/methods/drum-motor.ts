// The drums' motor of a Tallowmere: health and the timer drum's encoder read back, jogs that move
// a drum by ticks in the stand-in's time (queued one after another, at a rate per drum), stalls
// and failing health reads when the control channel asks, the display's home, the halt, and the
// timer's re-home. The device record's `motor_busy` is set while a drum turns or a re-home runs.
import { ErrorCode, invalidParams, paramsObject, RpcFault } from "../jsonrpc.js";
import type { MethodTable } from "../service.js";
import { namedDevice } from "./device-params.js";
import type { DeviceRoster } from "./devices.js";
import type { TallowmereState } from "./tallowmere.js";

/** How long a drum reads as not yet adopted after a jog. */
export const ADOPT_AFTER_JOG_MS = 1500;
/** Ticks in a turn of the timer drum; its encoder reads one of ten sectors. */
const TICKS_PER_TURN = 60;
const SECTORS = 10;
export const MAX_JOG_TICKS = 1_000_000;
export const DEFAULT_REHOME_MS = 3000;
/** How long a drum takes a tick, unless the control channel says otherwise. */
export const DEFAULT_MS_PER_TICK: Readonly<Record<Drum, number>> = { timer: 10, wordometer: 0.01 };
export const NO_TELEMETRY = "motor firmware reports no motion telemetry";

export type Drum = "timer" | "wordometer";
const DRUMS: readonly Drum[] = ["timer", "wordometer"];

interface MotorState {
  offsets: Record<Drum, number>;
  jogged_ms: number | null;
  /** How long the next re-home keeps the motor busy; null: until the control channel ends it. */
  rehome_ms: number | null;
  busy_timer: ReturnType<typeof setTimeout> | null;
  rehoming: boolean;
  rehomes: number;
  /** When each drum's queued ticks are done. */
  until: Record<Drum, number>;
  ms_per_tick: Record<Drum, number>;
  stalls: Record<Drum, number>;
  /** The next jog of the drum stalls after this many ticks. */
  stall_next: Partial<Record<Drum, number>>;
  health_fails: boolean;
  halts: number;
  motion_timer: ReturnType<typeof setTimeout> | null;
}

export interface MotorControl {
  rehome_ms?: number | null;
  busy?: false;
  ms_per_tick?: Partial<Record<Drum, number>>;
  stall?: { drum: Drum; achieved: number };
  lost_ticks?: Partial<Record<Drum, number>>;
  health_fails?: boolean;
  settle?: true;
}

export class DrumMotors {
  private readonly states = new Map<string, MotorState>();

  constructor(
    private readonly roster: DeviceRoster,
    private readonly tallowmere: TallowmereState,
    private readonly now: () => number = Date.now,
  ) {}

  private of(deviceId: string): MotorState {
    let s = this.states.get(deviceId);
    if (s === undefined) {
      s = {
        offsets: { timer: 0, wordometer: 0 },
        jogged_ms: null,
        rehome_ms: DEFAULT_REHOME_MS,
        busy_timer: null,
        rehoming: false,
        rehomes: 0,
        until: { timer: 0, wordometer: 0 },
        ms_per_tick: { ...DEFAULT_MS_PER_TICK },
        stalls: { timer: 0, wordometer: 0 },
        stall_next: {},
        health_fails: false,
        halts: 0,
        motion_timer: null,
      };
      this.states.set(deviceId, s);
    }
    return s;
  }

  private displaying(deviceId: string): number {
    const seconds = this.tallowmere.timer(deviceId)["total_seconds"] as number;
    return Math.max(0, seconds + this.of(deviceId).offsets.timer);
  }

  private moving(s: MotorState, drum: Drum): boolean {
    return this.now() < s.until[drum];
  }

  private pendingTicks(s: MotorState, drum: Drum): number {
    // Rounded: at clock values of today's size, a fraction of a millisecond is already lost.
    return Math.max(0, Math.round((s.until[drum] - this.now()) / s.ms_per_tick[drum]));
  }

  health(deviceId: string) {
    const s = this.of(deviceId);
    this.refreshBusy(deviceId);
    if (s.health_fails) throw new RpcFault(ErrorCode.methodNotFound, NO_TELEMETRY);
    const adopted = s.jogged_ms === null || this.now() - s.jogged_ms >= ADOPT_AFTER_JOG_MS;
    return {
      timer_displaying: this.displaying(deviceId),
      timer_adopted: adopted,
      timer_moving: this.moving(s, "timer"),
      wordometer_moving: this.moving(s, "wordometer"),
      wordometer_pending_ticks: this.pendingTicks(s, "wordometer"),
      timer_stalls: s.stalls.timer,
      wordometer_stalls: s.stalls.wordometer,
    };
  }

  encoder(deviceId: string) {
    const ticks = ((this.displaying(deviceId) % TICKS_PER_TURN) + TICKS_PER_TURN) % TICKS_PER_TURN;
    return { sector: Math.floor((ticks * SECTORS) / TICKS_PER_TURN) };
  }

  /** Queues a jog: the drum turns its ticks (or, told to stall, only some of them) after what it still has to do. */
  jog(deviceId: string, drum: unknown, ticks: unknown): { stalled: boolean; achieved_ticks: number } {
    if (drum !== "timer" && drum !== "wordometer") throw invalidParams('drum must be "timer" or "wordometer"');
    if (typeof ticks !== "number" || !Number.isInteger(ticks) || ticks === 0 || Math.abs(ticks) > MAX_JOG_TICKS) {
      throw invalidParams(`ticks must be a whole number of ticks, 1..${MAX_JOG_TICKS} either way`);
    }
    const s = this.of(deviceId);
    const stallAt = s.stall_next[drum];
    delete s.stall_next[drum];
    const achieved = stallAt === undefined ? ticks : Math.sign(ticks) * Math.min(Math.abs(stallAt), Math.abs(ticks));
    s.stalls[drum] += Math.abs(ticks) - Math.abs(achieved);
    s.offsets[drum] += achieved;
    s.jogged_ms = this.now();
    s.until[drum] = Math.max(this.now(), s.until[drum]) + Math.abs(achieved) * s.ms_per_tick[drum];
    this.refreshBusy(deviceId);
    return { stalled: stallAt !== undefined, achieved_ticks: achieved };
  }

  /** The display's command: "home" brings the timer drum back to its home position. */
  display(deviceId: string, command: unknown): void {
    if (typeof command !== "object" || command === null || (command as Record<string, unknown>)["kind"] !== "home") {
      throw invalidParams('command must be {"kind": "home"}');
    }
    this.of(deviceId).offsets.timer = 0;
  }

  /** Both drums stop where they are. */
  halt(deviceId: string): void {
    const s = this.of(deviceId);
    s.halts++;
    this.stopDrums(s);
    this.refreshBusy(deviceId);
  }

  /** Every queued tick ends now: the drums stand where they are. */
  private stopDrums(s: MotorState): void {
    for (const drum of DRUMS) s.until[drum] = Math.min(s.until[drum], this.now());
  }

  private busy(deviceId: string): boolean {
    return this.roster.list().find((d) => d.device_id === deviceId)?.["motor_busy"] === true;
  }

  /** The record's `motor_busy`: a re-home runs or a drum turns; looked at again when the last drum stops. */
  private refreshBusy(deviceId: string): void {
    const s = this.of(deviceId);
    if (s.motion_timer !== null) clearTimeout(s.motion_timer);
    s.motion_timer = null;
    const moving = DRUMS.some((drum) => this.moving(s, drum));
    const busy = s.rehoming || moving;
    if (this.busy(deviceId) !== busy) this.roster.update(deviceId, { motor_busy: busy });
    if (moving) {
      s.motion_timer = setTimeout(() => this.refreshBusy(deviceId), Math.max(...DRUMS.map((drum) => s.until[drum])) - this.now());
      s.motion_timer.unref?.();
    }
  }

  private setRehoming(deviceId: string, rehoming: boolean): void {
    const s = this.of(deviceId);
    if (s.busy_timer !== null) clearTimeout(s.busy_timer);
    s.busy_timer = null;
    s.rehoming = rehoming;
    this.refreshBusy(deviceId);
  }

  rehome(deviceId: string): void {
    const s = this.of(deviceId);
    s.rehomes++;
    s.offsets.timer = 0;
    this.setRehoming(deviceId, true);
    if (s.rehome_ms !== null) {
      s.busy_timer = setTimeout(() => {
        s.busy_timer = null;
        this.setRehoming(deviceId, false);
      }, s.rehome_ms);
      s.busy_timer.unref?.();
    }
  }

  /**
   * The control channel: how long re-homes take, the motor stopped at once, each drum's speed, the
   * next jog of a drum stalling, ticks lost without a stalled answer, failing health reads, and
   * every queued tick done now.
   */
  configure(deviceId: string, control: MotorControl): Record<string, unknown> {
    const s = this.of(deviceId);
    if (control.rehome_ms !== undefined) s.rehome_ms = control.rehome_ms;
    if (control.busy === false) {
      this.stopDrums(s);
      this.setRehoming(deviceId, false);
    }
    for (const drum of DRUMS) {
      const rate = control.ms_per_tick?.[drum];
      if (rate !== undefined) s.ms_per_tick[drum] = rate;
      s.stalls[drum] += control.lost_ticks?.[drum] ?? 0;
    }
    if (control.stall) s.stall_next[control.stall.drum] = control.stall.achieved;
    if (control.health_fails !== undefined) s.health_fails = control.health_fails;
    if (control.settle) this.stopDrums(s);
    this.refreshBusy(deviceId);
    return this.snapshot(deviceId);
  }

  snapshot(deviceId: string): Record<string, unknown> {
    const s = this.of(deviceId);
    return {
      offsets: { ...s.offsets },
      rehome_ms: s.rehome_ms,
      rehomes: s.rehomes,
      motor_busy: this.busy(deviceId),
      moving: { timer: this.moving(s, "timer"), wordometer: this.moving(s, "wordometer") },
      pending_ticks: { timer: this.pendingTicks(s, "timer"), wordometer: this.pendingTicks(s, "wordometer") },
      stalls: { ...s.stalls },
      ms_per_tick: { ...s.ms_per_tick },
      health_fails: s.health_fails,
      halts: s.halts,
    };
  }

  all(): Record<string, unknown> {
    return Object.fromEntries([...this.states.keys()].map((id) => [id, this.snapshot(id)]));
  }

  stop(): void {
    for (const s of this.states.values()) {
      if (s.busy_timer !== null) clearTimeout(s.busy_timer);
      if (s.motion_timer !== null) clearTimeout(s.motion_timer);
    }
  }
}

export function registerDrumMotor(table: MethodTable, roster: DeviceRoster, motors: DrumMotors): void {
  const idOf = (params: unknown): string => {
    const device = namedDevice(roster, params);
    if (device.family !== "tallowmere") throw invalidParams(`${device.device_id} has no drum motor`);
    return device.device_id;
  };
  table.set("device.drumMotor.health", ({ params }) => motors.health(idOf(params)));
  table.set("device.drumMotor.encoder", ({ params }) => motors.encoder(idOf(params)));
  table.set("device.drumMotor.jog", ({ params }) => {
    const id = idOf(params);
    const p = paramsObject(params);
    return motors.jog(id, p["drum"], p["ticks"]);
  });
  table.set("device.drumMotor.display", ({ params }) => {
    motors.display(idOf(params), paramsObject(params)["command"]);
    return null;
  });
  table.set("device.drumMotor.halt", ({ params }) => {
    motors.halt(idOf(params));
    return null;
  });
  table.set("timer.rehome", ({ params }) => {
    motors.rehome(idOf(params));
    return null;
  });
}

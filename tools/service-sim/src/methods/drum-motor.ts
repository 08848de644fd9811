// The drums' motor of a Tallowmere: health and the timer drum's encoder read back, jogs that move
// a drum by ticks (the drum settles on its value a while after a jog), and the timer's re-home,
// which keeps the device record's `motor_busy` set for as long as the control channel says.
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable } from "../service.js";
import { namedDevice } from "./device-params.js";
import type { DeviceRoster } from "./devices.js";
import type { TallowmereState } from "./tallowmere.js";

/** How long a drum reads as not yet adopted after a jog. */
export const ADOPT_AFTER_JOG_MS = 1500;
/** Ticks in a turn of the timer drum; its encoder reads one of ten sectors. */
const TICKS_PER_TURN = 60;
const SECTORS = 10;
export const MAX_JOG_TICKS = 100;
export const DEFAULT_REHOME_MS = 3000;

type Drum = "timer" | "wordometer";

interface MotorState {
  offsets: Record<Drum, number>;
  jogged_ms: number | null;
  /** How long the next re-home keeps the motor busy; null: until the control channel ends it. */
  rehome_ms: number | null;
  busy_timer: ReturnType<typeof setTimeout> | null;
  rehomes: number;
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
      s = { offsets: { timer: 0, wordometer: 0 }, jogged_ms: null, rehome_ms: DEFAULT_REHOME_MS, busy_timer: null, rehomes: 0 };
      this.states.set(deviceId, s);
    }
    return s;
  }

  private displaying(deviceId: string): number {
    const seconds = this.tallowmere.timer(deviceId)["total_seconds"] as number;
    return Math.max(0, seconds + this.of(deviceId).offsets.timer);
  }

  health(deviceId: string) {
    const s = this.of(deviceId);
    const adopted = s.jogged_ms === null || this.now() - s.jogged_ms >= ADOPT_AFTER_JOG_MS;
    return { timer_displaying: this.displaying(deviceId), timer_adopted: adopted };
  }

  encoder(deviceId: string) {
    const ticks = ((this.displaying(deviceId) % TICKS_PER_TURN) + TICKS_PER_TURN) % TICKS_PER_TURN;
    return { sector: Math.floor((ticks * SECTORS) / TICKS_PER_TURN) };
  }

  jog(deviceId: string, drum: unknown, ticks: unknown): void {
    if (drum !== "timer" && drum !== "wordometer") throw invalidParams('drum must be "timer" or "wordometer"');
    if (typeof ticks !== "number" || !Number.isInteger(ticks) || ticks === 0 || Math.abs(ticks) > MAX_JOG_TICKS) {
      throw invalidParams(`ticks must be a whole number of ticks, 1..${MAX_JOG_TICKS} either way`);
    }
    const s = this.of(deviceId);
    s.offsets[drum] += ticks;
    s.jogged_ms = this.now();
  }

  private busy(deviceId: string): boolean {
    return this.roster.list().find((d) => d.device_id === deviceId)?.["motor_busy"] === true;
  }

  private setBusy(deviceId: string, busy: boolean): void {
    const s = this.of(deviceId);
    if (s.busy_timer !== null) clearTimeout(s.busy_timer);
    s.busy_timer = null;
    if (this.busy(deviceId) !== busy) this.roster.update(deviceId, { motor_busy: busy });
  }

  rehome(deviceId: string): void {
    const s = this.of(deviceId);
    s.rehomes++;
    s.offsets.timer = 0;
    this.setBusy(deviceId, true);
    if (s.rehome_ms !== null) {
      s.busy_timer = setTimeout(() => {
        s.busy_timer = null;
        this.setBusy(deviceId, false);
      }, s.rehome_ms);
      s.busy_timer.unref?.();
    }
  }

  /** The control channel: how long re-homes take, and the motor stopped at once. */
  configure(deviceId: string, rehomeMs: number | null | undefined, busy: boolean | undefined): Record<string, unknown> {
    const s = this.of(deviceId);
    if (rehomeMs !== undefined) s.rehome_ms = rehomeMs;
    if (busy !== undefined) this.setBusy(deviceId, busy);
    return this.snapshot(deviceId);
  }

  snapshot(deviceId: string): Record<string, unknown> {
    const s = this.of(deviceId);
    return { offsets: { ...s.offsets }, rehome_ms: s.rehome_ms, rehomes: s.rehomes, motor_busy: this.busy(deviceId) };
  }

  all(): Record<string, unknown> {
    return Object.fromEntries([...this.states.keys()].map((id) => [id, this.snapshot(id)]));
  }

  stop(): void {
    for (const s of this.states.values()) if (s.busy_timer !== null) clearTimeout(s.busy_timer);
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
    motors.jog(id, p["drum"], p["ticks"]);
    return null;
  });
  table.set("timer.rehome", ({ params }) => {
    motors.rehome(idOf(params));
    return null;
  });
}

// A Tallowmere's own state, per device: the timer drum, the wordometer, the drum palette, the
// keyboard backlight and the idle timeouts, with the methods that read and change them and the
// operations the control channel plays (words typed, aux controls pressed, a backlight report).
import { defaultDrumPalette, loadDrumStates, type DeviceColor } from "../device-tables.js";
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import { namedDevice } from "./device-params.js";
import { KEY_POSITIONS } from "./keyswitch.js";
import type { DeviceRecord, DeviceRoster } from "./devices.js";

export type TimerMode = "pomodoro-work" | "pomodoro-break" | "count-down" | "count-up";
const CONFIGURE_MODES: readonly string[] = ["pomodoro-work", "count-down", "count-up"];

interface TimerState {
  running: boolean;
  mode: TimerMode;
  work_minutes: number;
  break_minutes: number;
  countdown_minutes: number;
  /** seconds shown at `captured_ms` */
  base_seconds: number;
  captured_ms: number;
}

export interface WordometerSnapshot {
  device_id: string;
  word_count: number;
  target: number;
  running: boolean;
}

export interface PowerConfig {
  dim_secs: number;
  sleep_secs: number;
}

interface DeviceState {
  timer: TimerState;
  wordometer: WordometerSnapshot;
  palette: Record<string, DeviceColor>;
  power: PowerConfig;
  /** the last colour each drum was told to preview */
  drum_leds: Record<string, DeviceColor>;
  /** single keys lit by "device.led.set", by "row,col"; a key set to black is dark again */
  key_leds: Record<string, DeviceColor>;
}

export const DEFAULT_POWER: PowerConfig = { dim_secs: 60, sleep_secs: 600 };

/** The kinds of physical aux control the device reports, and what each does to the drums. */
export const AUX_KINDS = ["timer-toggle", "timer-reset", "wordometer-toggle", "joystick-click", "joystick-tilt", "joystick-rotate", "power-button"] as const;
export type AuxKind = (typeof AUX_KINDS)[number];
/** What a joystick event says beyond its kind: the tilt's direction, the turn's sense, press or release. */
export interface AuxDetail {
  direction?: "up" | "down" | "left" | "right";
  dir?: number;
  pressed?: boolean;
}

const countsDown = (mode: TimerMode) => mode !== "count-up";

function targetMinutes(t: TimerState): number {
  switch (t.mode) {
    case "pomodoro-work":
      return t.work_minutes;
    case "pomodoro-break":
      return t.break_minutes;
    case "count-down":
      return t.countdown_minutes;
    default:
      return 0;
  }
}

function isColor(value: unknown): value is DeviceColor {
  if (typeof value !== "object" || value === null) return false;
  const c = value as Record<string, unknown>;
  const within = (v: unknown, max: number) => typeof v === "number" && Number.isInteger(v) && v >= 0 && v <= max;
  return within(c["h"], 1535) && within(c["s"], 255) && within(c["v"], 255);
}

function colorOf(value: unknown, what: string): DeviceColor {
  if (!isColor(value)) throw invalidParams(`${what} must be {h 0..1535, s 0..255, v 0..255} in whole numbers`);
  return { h: value.h, s: value.s, v: value.v };
}

export class TallowmereState {
  private readonly states = new Map<string, DeviceState>();
  private readonly drumStates = loadDrumStates();

  constructor(
    private readonly roster: DeviceRoster,
    private readonly service: () => Service | null,
    private readonly now: () => number = Date.now,
  ) {}

  private of(deviceId: string): DeviceState {
    let s = this.states.get(deviceId);
    if (s === undefined) {
      s = {
        timer: {
          running: false,
          mode: "count-up",
          work_minutes: 25,
          break_minutes: 5,
          countdown_minutes: 10,
          base_seconds: 0,
          captured_ms: this.now(),
        },
        wordometer: { device_id: deviceId, word_count: 0, target: 0, running: true },
        palette: defaultDrumPalette(this.drumStates),
        power: { ...DEFAULT_POWER },
        drum_leds: {},
        key_leds: {},
      };
      this.states.set(deviceId, s);
    }
    return s;
  }

  private timerSeconds(t: TimerState): number {
    if (!t.running) return t.base_seconds;
    const elapsed = Math.max(0, Math.floor((this.now() - t.captured_ms) / 1000));
    return countsDown(t.mode) ? Math.max(0, t.base_seconds - elapsed) : t.base_seconds + elapsed;
  }

  timer(deviceId: string): Record<string, unknown> {
    const t = this.of(deviceId).timer;
    return {
      running: t.running,
      mode: t.mode,
      counts_down: countsDown(t.mode),
      total_seconds: this.timerSeconds(t),
      target_minutes: targetMinutes(t),
      work_minutes: t.work_minutes,
      break_minutes: t.break_minutes,
      countdown_minutes: t.countdown_minutes,
    };
  }

  /** Changes the timer and reports it on the device record, as the device's state push does. */
  private changeTimer(deviceId: string, change: (t: TimerState, shown: number) => void): Record<string, unknown> {
    const t = this.of(deviceId).timer;
    change(t, this.timerSeconds(t));
    t.captured_ms = this.now();
    this.roster.update(deviceId, {
      timer_running: t.running,
      timer_base_seconds: t.base_seconds,
      timer_captured_ms: t.captured_ms,
      timer_mode: t.mode,
    });
    return this.timer(deviceId);
  }

  startTimer(deviceId: string) {
    return this.changeTimer(deviceId, (t, shown) => {
      t.base_seconds = shown;
      t.running = true;
    });
  }

  pauseTimer(deviceId: string) {
    return this.changeTimer(deviceId, (t, shown) => {
      t.base_seconds = shown;
      t.running = false;
    });
  }

  resetTimer(deviceId: string) {
    return this.changeTimer(deviceId, (t) => {
      t.running = false;
      t.base_seconds = countsDown(t.mode) ? targetMinutes(t) * 60 : 0;
    });
  }

  toggleTimer(deviceId: string) {
    return this.of(deviceId).timer.running ? this.pauseTimer(deviceId) : this.startTimer(deviceId);
  }

  configureTimer(deviceId: string, mode: TimerMode, minutes: Pick<TimerState, "work_minutes" | "break_minutes" | "countdown_minutes">) {
    return this.changeTimer(deviceId, (t) => {
      Object.assign(t, minutes);
      t.mode = mode;
      t.running = false;
      t.base_seconds = countsDown(mode) ? targetMinutes(t) * 60 : 0;
    });
  }

  wordometer(deviceId: string): WordometerSnapshot {
    return { ...this.of(deviceId).wordometer };
  }

  private publishWordometer(deviceId: string, event: Record<string, unknown>): number {
    return (
      this.service()?.publish("wordometer.event", event, (sub) => sub.params["device_id"] === undefined || sub.params["device_id"] === deviceId) ?? 0
    );
  }

  private changeWordometer(deviceId: string, change: (w: WordometerSnapshot) => void): WordometerSnapshot {
    change(this.of(deviceId).wordometer);
    const snapshot = this.wordometer(deviceId);
    this.publishWordometer(deviceId, { kind: "snapshot", device_id: deviceId, snapshot });
    return snapshot;
  }

  setWordometerEnabled(deviceId: string, enabled: boolean) {
    return this.changeWordometer(deviceId, (w) => (w.running = enabled));
  }

  addWords(deviceId: string, count: number) {
    return this.changeWordometer(deviceId, (w) => (w.word_count += count));
  }

  /** The device's counter starting again from zero (a power cycle, a reset on the device). */
  restartCounter(deviceId: string) {
    return this.changeWordometer(deviceId, (w) => (w.word_count = 0));
  }

  clearWordometer(deviceId: string): number {
    this.of(deviceId).wordometer.word_count = 0;
    return this.publishWordometer(deviceId, { kind: "cleared", device_id: deviceId });
  }

  palette(deviceId: string): Record<string, DeviceColor> {
    return structuredClone(this.of(deviceId).palette);
  }

  /** Stores one state's colour; the state is named as the page names it, never by wire key. */
  setDrumColor(deviceId: string, state: unknown, color: unknown): Record<string, DeviceColor> {
    const entry = this.drumStates.find((s) => s.state === state);
    if (entry === undefined) throw invalidParams(`state must be one of ${this.drumStates.map((s) => s.state).join(", ")}`);
    this.of(deviceId).palette[entry.wire_key] = colorOf(color, "color");
    return this.palette(deviceId);
  }

  previewDrum(deviceId: string, drum: unknown, color: DeviceColor): void {
    if (drum !== "timer" && drum !== "wordometer") throw invalidParams('drum must be "timer" or "wordometer"');
    this.of(deviceId).drum_leds[drum] = color;
  }

  lightKey(deviceId: string, row: number, col: number, color: DeviceColor): void {
    const leds = this.of(deviceId).key_leds;
    if (color.h === 0 && color.s === 0 && color.v === 0) delete leds[`${row},${col}`];
    else leds[`${row},${col}`] = color;
  }

  setBacklight(deviceId: string, color: DeviceColor): void {
    this.roster.update(deviceId, { backlight: color, backlight_captured_ms: this.now() });
  }

  /** Every key's LED set to one colour, as "device.led.setAll" does. */
  lightAllKeys(deviceId: string, keys: readonly { row: number; col: number }[], color: DeviceColor): void {
    const s = this.of(deviceId);
    s.key_leds = {};
    for (const { row, col } of keys) this.lightKey(deviceId, row, col, color);
    this.setBacklight(deviceId, color);
  }

  power(deviceId: string): PowerConfig {
    return { ...this.of(deviceId).power };
  }

  setPower(deviceId: string, config: unknown): PowerConfig {
    const c = paramsObject(config);
    const secs = (name: string) => {
      const v = c[name];
      if (typeof v !== "number" || !Number.isInteger(v) || v < 0 || v > 65535) throw invalidParams(`${name} must be whole seconds 0..65535`);
      return v;
    };
    this.of(deviceId).power = { dim_secs: secs("dim_secs"), sleep_secs: secs("sleep_secs") };
    return this.power(deviceId);
  }

  /** A press of a physical aux control: the event, and what the device does about it. */
  pressAux(deviceId: string, kind: AuxKind, detail: AuxDetail = {}): number {
    if (kind === "timer-toggle") this.toggleTimer(deviceId);
    else if (kind === "timer-reset") this.resetTimer(deviceId);
    else if (kind === "wordometer-toggle") this.setWordometerEnabled(deviceId, !this.of(deviceId).wordometer.running);
    return this.service()?.publish("device.auxButton.event", { device_id: deviceId, kind, ...detail }, (sub) => sub.params["device_id"] === deviceId) ?? 0;
  }

  /** Everything the control channel shows of one device. */
  snapshot(deviceId: string): Record<string, unknown> {
    const s = this.of(deviceId);
    return { timer: this.timer(deviceId), wordometer: this.wordometer(deviceId), palette: this.palette(deviceId), power: this.power(deviceId), drum_leds: structuredClone(s.drum_leds), key_leds: structuredClone(s.key_leds) };
  }

  all(): Record<string, unknown> {
    return Object.fromEntries([...this.states.keys()].map((id) => [id, this.snapshot(id)]));
  }
}

const minutesIn = (p: Record<string, unknown>, name: string): number => {
  const v = p[name] ?? 0;
  if (typeof v !== "number" || !Number.isInteger(v) || v < 0 || v > 999) throw invalidParams(`${name} must be whole minutes 0..999`);
  return v;
};

export function registerTallowmere(table: MethodTable, roster: DeviceRoster, state: TallowmereState): void {
  const tallowmere = (params: unknown): DeviceRecord => {
    const device = namedDevice(roster, params);
    if (device.family !== "tallowmere") throw invalidParams(`${device.device_id} is not a Tallowmere`);
    return device;
  };
  const idOf = (params: unknown) => tallowmere(params).device_id;

  table.set("device.timer", ({ params }) => ({ state: state.timer(idOf(params)) }));
  table.set("timer.start", ({ params }) => ({ timer: state.startTimer(idOf(params)) }));
  table.set("timer.pause", ({ params }) => ({ timer: state.pauseTimer(idOf(params)) }));
  table.set("timer.reset", ({ params }) => ({ timer: state.resetTimer(idOf(params)) }));
  table.set("timer.configure", ({ params }) => {
    const id = idOf(params);
    const p = paramsObject(params);
    const mode = p["mode"];
    if (typeof mode !== "string" || !CONFIGURE_MODES.includes(mode)) throw invalidParams(`mode must be one of ${CONFIGURE_MODES.join(", ")}`);
    const minutes = {
      work_minutes: minutesIn(p, "work_minutes"),
      break_minutes: minutesIn(p, "break_minutes"),
      countdown_minutes: minutesIn(p, "countdown_minutes"),
    };
    return { timer: state.configureTimer(id, mode as TimerMode, minutes) };
  });

  table.set("wordometer.get", ({ params }) => ({ snapshot: state.wordometer(idOf(params)) }));
  table.set("wordometer.subscribe", ({ service, session, method, params }) => {
    const p = paramsObject(params);
    if (p["device_id"] !== undefined) idOf(params);
    return { subscription_id: service.subscribe(session, method, params).id };
  });
  table.set("wordometer.setEnabled", ({ params }) => {
    const id = idOf(params);
    const enabled = paramsObject(params)["enabled"];
    if (typeof enabled !== "boolean") throw invalidParams("enabled must be a boolean");
    const w = state.setWordometerEnabled(id, enabled);
    return { device_id: w.device_id, word_count: w.word_count, running: w.running };
  });

  table.set("device.drumColors.get", ({ params }) => state.palette(idOf(params)));
  table.set("device.drumColors.set", ({ params }) => {
    const id = idOf(params);
    const p = paramsObject(params);
    return state.setDrumColor(id, p["state"], p["color"]);
  });
  table.set("device.drumLed.setAll", ({ params }) => {
    const id = idOf(params);
    const p = paramsObject(params);
    state.previewDrum(id, p["drum"], colorOf({ h: p["h"], s: p["s"], v: p["v"] }, "h, s, v"));
    return null;
  });
  table.set("device.led.set", ({ params }) => {
    const id = idOf(params);
    const p = paramsObject(params);
    const at = (name: string) => {
      const v = p[name];
      if (typeof v !== "number" || !Number.isInteger(v) || v < 0 || v > 31) throw invalidParams(`${name} must be a matrix index 0..31`);
      return v;
    };
    state.lightKey(id, at("row"), at("col"), colorOf({ h: p["h"], s: p["s"], v: p["v"] }, "h, s, v"));
    return null;
  });
  table.set("device.led.setAll", ({ params }) => {
    const id = idOf(params);
    const p = paramsObject(params);
    state.lightAllKeys(id, KEY_POSITIONS, colorOf({ h: p["h"], s: p["s"], v: p["v"] }, "h, s, v"));
    return null;
  });
  table.set("device.powerConfig.get", ({ params }) => ({ config: state.power(idOf(params)) }));
  table.set("device.powerConfig.set", ({ params }) => {
    const id = idOf(params);
    return { config: state.setPower(id, paramsObject(params)["config"]) };
  });
}

export { isColor as isDeviceColor };

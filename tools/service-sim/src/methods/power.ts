// The bench power laboratory: two current meters in the device's supply rails, their live
// monitors, labelled captures kept in sessions, battery-life estimates and trace reviews. The
// readings follow what the attached devices draw (LEDs, backlight); the bench runs on its own
// clock, which tests may speed up so a 30 s capture ends in a fraction of that.
import { invalidParams, paramsObject, RpcFault } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import type { DeviceRoster } from "./devices.js";
import type { TallowmereState } from "./tallowmere.js";
import type { WritingDevices } from "./writing-devices.js";

export type PowerRole = "battery-rail" | "usb-rail";
const ROLES: readonly (PowerRole | null)[] = ["battery-rail", "usb-rail", null];

interface Meter {
  serial: string;
  model: string;
  role: PowerRole | null;
  open: boolean;
}

export interface StreamPoint {
  tMs: number;
  pMeanMw: number;
  pMinMw: number;
  pMaxMw: number;
  vMeanV: number;
  iMeanA: number;
}

export interface ChannelStats {
  sampleCount: number;
  avgPowerMw: number;
  minPowerMw: number;
  maxPowerMw: number;
  stddevPowerMw: number;
  avgVoltageV: number;
  avgCurrentA: number;
  chargeMah: number;
  energyMwh: number;
  durationMs: number;
}

interface Monitor {
  startedMs: number;
  points: StreamPoint[];
  timer: ReturnType<typeof setInterval>;
}

interface RunningCapture {
  captureId: string;
  sessionId: string | null;
  label: string;
  dutSerial: string | null;
  conditions: unknown;
  workload: unknown;
  serials: string[];
  startedMs: number;
  durationS: number | null;
  timer: ReturnType<typeof setTimeout> | null;
}

interface StoredCapture {
  schemaVersion: 1;
  captureId: string;
  sessionId: string;
  label: string;
  dutSerial: string | null;
  startedAt: string;
  endedAt: string;
  durationMs: number;
  stoppedEarly: boolean;
  conditions: unknown;
  workload: unknown;
  channels: { serial: string; role: PowerRole | null; jlsRef: string; stats: ChannelStats; envelope: StreamPoint[] }[];
  batteryLife: { usableMwh: number; avgPowerMw: number; lifeHours: number } | null;
}

interface BatteryInputs {
  capacityMah: number;
  nominalV: number;
  deratingFraction: number;
}

interface StoredSession {
  schemaVersion: 1;
  sessionId: string;
  name: string;
  dutSerial: string | null;
  createdAt: string;
  batteryInputs: BatteryInputs | null;
  captures: StoredCapture[];
}

/** Points a monitor sends per tick; ticks are 100 ms of wall time. */
const POINTS_PER_TICK = 10;
const TICK_MS = 100;
/** Full-fidelity traces are kept at this spacing (bench time). */
const TRACE_STEP_MS = 10;
const ENVELOPE_STEP_MS = 100;

export function statsOf(points: readonly StreamPoint[], durationMs: number): ChannelStats {
  const n = points.length;
  if (n === 0) {
    return { sampleCount: 0, avgPowerMw: 0, minPowerMw: 0, maxPowerMw: 0, stddevPowerMw: 0, avgVoltageV: 0, avgCurrentA: 0, chargeMah: 0, energyMwh: 0, durationMs };
  }
  const avg = (f: (p: StreamPoint) => number) => points.reduce((s, p) => s + f(p), 0) / n;
  const avgPowerMw = avg((p) => p.pMeanMw);
  const avgCurrentA = avg((p) => p.iMeanA);
  const hours = durationMs / 3_600_000;
  return {
    sampleCount: n,
    avgPowerMw,
    minPowerMw: Math.min(...points.map((p) => p.pMinMw)),
    maxPowerMw: Math.max(...points.map((p) => p.pMaxMw)),
    stddevPowerMw: Math.sqrt(avg((p) => (p.pMeanMw - avgPowerMw) ** 2)),
    avgVoltageV: avg((p) => p.vMeanV),
    avgCurrentA,
    chargeMah: avgCurrentA * 1000 * hours,
    energyMwh: avgPowerMw * hours,
    durationMs,
  };
}

/** Buckets a trace into at most maxPoints points: min of minima, max of maxima, means of means. */
export function bucketed(trace: readonly StreamPoint[], maxPoints: number): StreamPoint[] {
  const size = Math.max(1, Math.ceil(trace.length / Math.max(1, maxPoints)));
  const out: StreamPoint[] = [];
  for (let i = 0; i < trace.length; i += size) {
    const b = trace.slice(i, i + size);
    const mean = (f: (p: StreamPoint) => number) => b.reduce((s, p) => s + f(p), 0) / b.length;
    out.push({
      tMs: b[0]!.tMs,
      pMeanMw: mean((p) => p.pMeanMw),
      pMinMw: Math.min(...b.map((p) => p.pMinMw)),
      pMaxMw: Math.max(...b.map((p) => p.pMaxMw)),
      vMeanV: mean((p) => p.vMeanV),
      iMeanA: mean((p) => p.iMeanA),
    });
  }
  return out;
}

/** usable = mAh × V × derating (mWh); life = usable ÷ draw (hours). */
export function batteryLifeOf(inputs: BatteryInputs | null, channels: StoredCapture["channels"]) {
  const battery = channels.find((c) => c.role === "battery-rail");
  if (!inputs || !battery || !(battery.stats.avgPowerMw > 0)) return null;
  const usableMwh = inputs.capacityMah * inputs.nominalV * inputs.deratingFraction;
  return { usableMwh, avgPowerMw: battery.stats.avgPowerMw, lifeHours: usableMwh / battery.stats.avgPowerMw };
}

function fault(message: string): RpcFault {
  return new RpcFault(-32000, message);
}

export class PowerBench {
  readonly meters: Meter[] = [
    { serial: "JS220-000415", model: "js220", role: null, open: false },
    { serial: "/dev/joulescope/js110/002187", model: "js110", role: null, open: false },
  ];
  /** bench milliseconds per wall millisecond */
  private scale = 1;
  private benchBase = 0;
  private wallBase = Date.now();
  private readonly monitors = new Map<string, Monitor>();
  private running: RunningCapture | null = null;
  private nextCaptureError: string | null = null;
  private readonly sessions: StoredSession[] = [];
  private readonly traces = new Map<string, StreamPoint[]>();
  private counter = 0;

  constructor(
    private readonly service: () => Service | null,
    private readonly roster: DeviceRoster,
    private readonly tallowmere: TallowmereState,
    private readonly writing: WritingDevices,
    private readonly wallNow: () => number = Date.now,
  ) {
    this.wallBase = wallNow();
    this.benchBase = this.wallBase;
  }

  now(): number {
    return this.benchBase + (this.wallNow() - this.wallBase) * this.scale;
  }

  setClockScale(scale: number): void {
    this.benchBase = this.now();
    this.wallBase = this.wallNow();
    this.scale = scale;
  }

  /** What the attached devices draw from their battery, in mW: a floor plus their lights. */
  deviceDrawMw(): number {
    let mw = 18;
    for (const d of this.roster.list()) {
      const backlight = d["backlight"] as { v?: number } | undefined;
      if (d.family === "tallowmere") {
        mw += ((backlight?.v ?? 0) / 255) * 60;
        const drums = (this.tallowmere.snapshot(d.device_id)["drum_leds"] ?? {}) as Record<string, { v: number }>;
        for (const c of Object.values(drums)) mw += (c.v / 255) * 12;
      }
      const device = this.writing.device(d);
      const settings = device?.settings as { backlight_enabled?: boolean; backlight_brightness?: number } | undefined;
      const limit = (device?.limits as { backlight?: number } | undefined)?.backlight ?? 100;
      if (settings?.backlight_enabled) mw += ((settings.backlight_brightness ?? 0) / Math.max(1, limit)) * 45;
    }
    return mw;
  }

  private point(role: PowerRole | null, tMs: number): StreamPoint {
    const device = this.deviceDrawMw();
    // The USB rail feeds the device and the charger; the battery rail carries the device alone.
    const mean = (role === "usb-rail" ? device * 1.2 + 25 : device) + Math.sin(tMs / 700) * 0.8;
    const vMeanV = role === "usb-rail" ? 5.02 : 3.85;
    return { tMs, pMeanMw: mean, pMinMw: mean - 1.5, pMaxMw: mean + 2.5, vMeanV, iMeanA: mean / 1000 / vMeanV };
  }

  private meter(serial: unknown): Meter {
    const m = this.meters.find((x) => x.serial === serial);
    if (!m) throw fault(`no instrument available: ${String(serial)}`);
    return m;
  }

  list() {
    return { instruments: this.meters.map((m) => ({ ...m })) };
  }

  setRole(params: unknown) {
    const p = paramsObject(params);
    const role = p["role"] as PowerRole | null;
    if (!ROLES.includes(role)) throw invalidParams('role must be "battery-rail", "usb-rail" or null');
    const m = this.meter(p["serial"]);
    // One meter per rail: the meter that had the role gives it up.
    if (role !== null) for (const other of this.meters) if (other.role === role) other.role = null;
    m.role = role;
    return this.list();
  }

  private chosen(serial: unknown): Meter[] {
    if (serial === null || serial === undefined) return this.meters;
    return [this.meter(serial)];
  }

  startMonitor(serial: unknown): null {
    for (const m of this.chosen(serial)) {
      if (this.monitors.has(m.serial)) continue;
      m.open = true;
      const monitor: Monitor = { startedMs: this.now(), points: [], timer: setInterval(() => this.tick(m), TICK_MS) };
      monitor.timer.unref?.();
      this.monitors.set(m.serial, monitor);
    }
    return null;
  }

  stopMonitor(serial: unknown): null {
    for (const m of this.chosen(serial)) {
      const monitor = this.monitors.get(m.serial);
      if (monitor) clearInterval(monitor.timer);
      this.monitors.delete(m.serial);
      m.open = false;
    }
    return null;
  }

  stopAll(): void {
    this.stopMonitor(null);
    if (this.running?.timer) clearTimeout(this.running.timer);
    this.running = null;
  }

  private tick(m: Meter): void {
    const monitor = this.monitors.get(m.serial);
    if (!monitor) return;
    const step = (TICK_MS * this.scale) / POINTS_PER_TICK;
    const last = monitor.points.at(-1)?.tMs ?? -step;
    this.pushPoints(m, Array.from({ length: POINTS_PER_TICK }, (_, i) => this.point(m.role, last + step * (i + 1))));
  }

  /** Sends a batch of points at once (the control channel's burst), as the meter would after a stall. */
  burst(serial: string, count: number): number {
    const m = this.meter(serial);
    const monitor = this.monitors.get(m.serial);
    if (!monitor) throw new Error(`the monitor of ${serial} is not running`);
    const last = monitor.points.at(-1)?.tMs ?? 0;
    this.pushPoints(m, Array.from({ length: count }, (_, i) => this.point(m.role, last + 1 + i)));
    return count;
  }

  private pushPoints(m: Meter, points: StreamPoint[]): void {
    const monitor = this.monitors.get(m.serial)!;
    monitor.points.push(...points);
    if (monitor.points.length > 36_000) monitor.points.splice(0, monitor.points.length - 36_000);
    const durationMs = monitor.points.at(-1)!.tMs;
    this.service()?.broadcast("power.stream", { serial: m.serial, points, stats: statsOf(monitor.points, durationMs) });
  }

  failNextCapture(error: string | null): void {
    this.nextCaptureError = error;
  }

  startCapture(params: unknown) {
    const p = paramsObject(params);
    if (this.running) throw fault("power.capture.start: a capture is already running");
    const label = p["label"];
    if (typeof label !== "string") throw invalidParams("label must be a string");
    const durationS = p["durationS"];
    if (durationS !== null && (typeof durationS !== "number" || !(durationS > 0))) throw invalidParams("durationS must be a positive number or null");
    const serials = this.meters.filter((m) => m.open).map((m) => m.serial);
    if (serials.length === 0) throw fault("power.capture.start: no instrument available (start a monitor first)");
    const sessionId = p["sessionId"];
    if (sessionId !== null && !this.sessions.some((s) => s.sessionId === sessionId)) throw invalidParams(`no session ${String(sessionId)}`);
    const captureId = `cap${String(++this.counter).padStart(5, "0")}-${this.now().toString(36)}`;
    this.running = {
      captureId,
      sessionId: (sessionId as string | null) ?? null,
      label,
      dutSerial: typeof p["dutSerial"] === "string" ? p["dutSerial"] : null,
      conditions: p["conditions"] ?? null,
      workload: p["workload"] ?? null,
      serials,
      startedMs: this.now(),
      durationS: typeof durationS === "number" ? durationS : null,
      timer: null,
    };
    if (typeof durationS === "number") {
      this.running.timer = setTimeout(() => this.finish(false), (durationS * 1000) / this.scale);
    }
    return { captureId };
  }

  stopCapture(params: unknown): null {
    const id = paramsObject(params)["captureId"];
    if (!this.running || this.running.captureId !== id) throw invalidParams(`no running capture ${String(id)}`);
    this.finish(true);
    return null;
  }

  private finish(stoppedByCall: boolean): void {
    const run = this.running;
    if (!run) return;
    if (run.timer) clearTimeout(run.timer);
    this.running = null;
    const error = this.nextCaptureError;
    this.nextCaptureError = null;
    if (error === null) this.store(run, stoppedByCall);
    this.service()?.broadcast("power.capture.complete", { captureId: run.captureId, error });
  }

  private store(run: RunningCapture, stoppedEarly: boolean): void {
    // A window that ran to its end covers exactly its duration, however late the timer fired.
    const planned = !stoppedEarly && run.durationS !== null ? run.durationS * 1000 : null;
    const durationMs = planned ?? Math.max(TRACE_STEP_MS, Math.round(this.now() - run.startedMs));
    const endMs = run.startedMs + durationMs;
    const session = this.sessionFor(run);
    const channels = run.serials.map((serial) => {
      const m = this.meter(serial);
      const trace = Array.from({ length: Math.floor(durationMs / TRACE_STEP_MS) }, (_, i) => this.point(m.role, i * TRACE_STEP_MS));
      const jlsRef = `${run.captureId}-${serial.split("/").pop()}.jls`;
      this.traces.set(`${run.captureId}|${serial}`, trace);
      return { serial, role: m.role, jlsRef, stats: statsOf(trace, durationMs), envelope: bucketed(trace, Math.ceil(durationMs / ENVELOPE_STEP_MS)) };
    });
    session.captures.push({
      schemaVersion: 1,
      captureId: run.captureId,
      sessionId: session.sessionId,
      label: run.label,
      dutSerial: run.dutSerial,
      startedAt: new Date(run.startedMs).toISOString(),
      endedAt: new Date(endMs).toISOString(),
      durationMs,
      stoppedEarly,
      conditions: run.conditions,
      workload: run.workload,
      channels,
      batteryLife: batteryLifeOf(session.batteryInputs, channels),
    });
  }

  private sessionFor(run: RunningCapture): StoredSession {
    const named = run.sessionId && this.sessions.find((s) => s.sessionId === run.sessionId);
    if (named) return named;
    // The service's choice: the newest session of the same device under test, else a new one.
    const same = this.sessions.find((s) => s.dutSerial === run.dutSerial);
    if (same) return same;
    const created = new Date(run.startedMs).toISOString();
    const session: StoredSession = {
      schemaVersion: 1,
      sessionId: `ses${String(++this.counter).padStart(5, "0")}`,
      name: `Bench ${created.slice(0, 16).replace("T", " ")}`,
      dutSerial: run.dutSerial,
      createdAt: created,
      batteryInputs: null,
      captures: [],
    };
    this.sessions.unshift(session);
    return session;
  }

  session(id: unknown): StoredSession {
    const s = this.sessions.find((x) => x.sessionId === id);
    if (!s) throw invalidParams(`no session ${String(id)}`);
    return s;
  }

  private capture(session: StoredSession, id: unknown): StoredCapture {
    const c = session.captures.find((x) => x.captureId === id);
    if (!c) throw invalidParams(`no capture ${String(id)} in session ${session.sessionId}`);
    return c;
  }

  listSessions(params: unknown) {
    const limit = paramsObject(params ?? {})["limit"];
    const n = typeof limit === "number" && limit > 0 ? limit : this.sessions.length;
    return { sessions: structuredClone(this.sessions.slice(0, n)) };
  }

  renameSession(params: unknown) {
    const p = paramsObject(params);
    if (typeof p["name"] !== "string" || !p["name"].trim()) throw invalidParams("name must be a non-empty string");
    const s = this.session(p["sessionId"]);
    s.name = p["name"];
    return { session: structuredClone(s) };
  }

  renameCapture(params: unknown) {
    const p = paramsObject(params);
    if (typeof p["label"] !== "string") throw invalidParams("label must be a string");
    const s = this.session(p["sessionId"]);
    this.capture(s, p["captureId"]).label = p["label"];
    return { session: structuredClone(s) };
  }

  deleteCapture(params: unknown) {
    const p = paramsObject(params);
    const s = this.session(p["sessionId"]);
    const c = this.capture(s, p["captureId"]);
    s.captures.splice(s.captures.indexOf(c), 1);
    for (const ch of c.channels) this.traces.delete(`${c.captureId}|${ch.serial}`);
    if (s.captures.length > 0) return { session: structuredClone(s) };
    this.sessions.splice(this.sessions.indexOf(s), 1);
    return { session: null };
  }

  setBatteryInputs(params: unknown) {
    const p = paramsObject(params);
    const s = this.session(p["sessionId"]);
    const raw = paramsObject(p["inputs"]);
    const num = (k: string) => {
      const v = raw[k];
      if (typeof v !== "number" || !Number.isFinite(v) || v < 0) throw invalidParams(`inputs.${k} must be a number of at least 0`);
      return v;
    };
    const inputs = { capacityMah: num("capacityMah"), nominalV: num("nominalV"), deratingFraction: num("deratingFraction") };
    if (inputs.deratingFraction > 1) throw invalidParams("inputs.deratingFraction must be within 0..1");
    s.batteryInputs = inputs;
    for (const c of s.captures) c.batteryLife = batteryLifeOf(inputs, c.channels);
    return { session: structuredClone(s) };
  }

  reviewWindow(params: unknown) {
    const p = paramsObject(params);
    const trace = this.traces.get(`${String(p["captureId"])}|${String(p["serial"])}`);
    if (!trace) throw invalidParams(`no trace of ${String(p["serial"])} in capture ${String(p["captureId"])}`);
    const from = typeof p["tStartMs"] === "number" ? p["tStartMs"] : 0;
    const to = typeof p["tEndMs"] === "number" ? p["tEndMs"] : Infinity;
    const max = typeof p["maxPoints"] === "number" && p["maxPoints"] > 0 ? p["maxPoints"] : 2000;
    return { points: bucketed(trace.filter((x) => x.tMs >= from && x.tMs <= to), max) };
  }
}

export function registerPower(table: MethodTable, bench: PowerBench): void {
  table.set("power.instruments.list", () => bench.list());
  table.set("power.instrument.setRole", ({ params }) => bench.setRole(params));
  table.set("power.monitor.start", ({ params }) => bench.startMonitor(paramsObject(params ?? {})["serial"]));
  table.set("power.monitor.stop", ({ params }) => bench.stopMonitor(paramsObject(params ?? {})["serial"]));
  table.set("power.capture.start", ({ params }) => bench.startCapture(params));
  table.set("power.capture.stop", ({ params }) => bench.stopCapture(params));
  table.set("power.capture.delete", ({ params }) => bench.deleteCapture(params));
  table.set("power.capture.rename", ({ params }) => bench.renameCapture(params));
  table.set("power.session.list", ({ params }) => bench.listSessions(params));
  table.set("power.session.get", ({ params }) => ({ session: structuredClone(bench.session(paramsObject(params)["sessionId"])) }));
  table.set("power.session.rename", ({ params }) => bench.renameSession(params));
  table.set("power.batteryLife.set", ({ params }) => bench.setBatteryInputs(params));
  table.set("power.review.window", ({ params }) => bench.reviewWindow(params));
}

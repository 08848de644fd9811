// The station's test runs: the settings it keeps, a run's start with its gates read from the
// simulated unit, the hands-on steps, the ship command and the finished record; the records with
// their filters, the summary file and the upload line. What the ship and the upload answer is set
// from the control channel (POST /factory `ship`, `sync`).
import { randomUUID } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { RpcFault, invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable } from "../service.js";
import type { DiagnosticsState } from "./diagnostics.js";
import type { DeviceRecord, DeviceRoster } from "./devices.js";
import { FACTORY_REFUSED, type FactoryBench } from "./factory.js";

export interface StepRecord {
  id: string;
  kind: string;
  status: "pass" | "fail" | "skip";
  attempts: number;
  measurements: unknown[];
  detail: string | null;
}

export interface Gate {
  id: string;
  status: string;
  detail: string | null;
}

export interface RunRecord {
  runId: string;
  serial: string;
  disposition: "pass" | "rework" | "incomplete";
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

interface OpenRun {
  runId: string;
  unit: DeviceRecord;
  startedMs: number;
  pdWaived: boolean;
  steps: StepRecord[];
  /** the ship answer, once asked */
  ship: { acked: boolean; detail: string | null } | null;
  record: RunRecord | null;
}

/** Every step a run needs passed before its record is a pass. */
const HANDS_ON = ["hmi", "backlight", "motor-timer", "motor-wordometer", "ship-state"];
const MAC = /^[0-9A-F]{2}(:[0-9A-F]{2}){5}$/;
const NRF = /^[0-9A-F]{16}$/;
const PONG_FRESH_S = 15;
const WATCHDOG_BIT = 2;
const SUMMARY_FOLDER = ["Desktop", "Tallowmere Test Results"];

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);
const str = (value: unknown): string | null => (typeof value === "string" ? value : null);

function gateRecord(gate: Gate, kind: string): StepRecord {
  const status = gate.status === "pass" || gate.status === "skip" ? gate.status : "fail";
  return { id: gate.id, kind, status, attempts: 1, measurements: [], detail: gate.detail };
}

function stepOf(value: unknown): StepRecord {
  const s = paramsObject(value);
  if (typeof s["id"] !== "string" || s["id"] === "") throw invalidParams("step.id must be a text");
  if (typeof s["kind"] !== "string") throw invalidParams("step.kind must be a text");
  if (s["status"] !== "pass" && s["status"] !== "fail" && s["status"] !== "skip") throw invalidParams('step.status must be "pass", "fail" or "skip"');
  if (!Number.isInteger(s["attempts"]) || (s["attempts"] as number) < 1) throw invalidParams("step.attempts must be a positive integer");
  if (!Array.isArray(s["measurements"])) throw invalidParams("step.measurements must be a list");
  if (s["detail"] !== null && typeof s["detail"] !== "string") throw invalidParams("step.detail must be a text or null");
  return { id: s["id"], kind: s["kind"], status: s["status"], attempts: s["attempts"] as number, measurements: s["measurements"], detail: s["detail"] as string | null };
}

const SETTING_CHECKS: Record<string, (v: unknown) => boolean> = {
  expectedFirmware: (v) => v === null || typeof v === "string",
  expectedGitSha: (v) => v === null || (typeof v === "string" && /^[0-9a-f]{8,40}$/.test(v)),
  pdRequiredMv: (v) => Number.isInteger(v) && (v as number) > 0,
  batteryMinPercent: (v) => Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 100,
  rssiMinDbm: (v) => Number.isInteger(v),
  wordometerTestJogs: (v) => Array.isArray(v) && v.every((t) => Number.isInteger(t) && t !== 0),
  timerTestJogs: (v) => Array.isArray(v) && v.every((t) => Number.isInteger(t) && t !== 0),
  exportDir: (v) => v === null || (typeof v === "string" && v !== ""),
  benchWaivePd: (v) => typeof v === "boolean",
};

/** A date-time bound of a filter: null, or an ISO text. */
function bound(p: Record<string, unknown>, name: string): number | null {
  const v = p[name];
  if (v === undefined || v === null) return null;
  const t = typeof v === "string" ? Date.parse(v) : Number.NaN;
  if (Number.isNaN(t)) throw invalidParams(`${name} must be an ISO date-time or null`);
  return t;
}

export interface RecordFilter {
  serial: string | null;
  disposition: string | null;
  from: number | null;
  to: number | null;
}

function filterOf(params: unknown): RecordFilter {
  const p = paramsObject(params);
  const serial = p["serial"] ?? null;
  const disposition = p["disposition"] ?? null;
  if (serial !== null && typeof serial !== "string") throw invalidParams("serial must be a text or null");
  if (disposition !== null && disposition !== "pass" && disposition !== "rework" && disposition !== "incomplete") {
    throw invalidParams('disposition must be "pass", "rework", "incomplete" or null');
  }
  return { serial: serial === "" ? null : (serial as string | null), disposition: disposition as string | null, from: bound(p, "from"), to: bound(p, "to") };
}

function matches(record: RunRecord, filter: RecordFilter): boolean {
  if (filter.serial !== null && !record.serial.toUpperCase().includes(filter.serial.toUpperCase())) return false;
  if (filter.disposition !== null && record.disposition !== filter.disposition) return false;
  const ended = Date.parse(record.endedAt);
  if (filter.from !== null && ended < filter.from) return false;
  if (filter.to !== null && ended > filter.to) return false;
  return true;
}

const csvCell = (value: unknown): string => {
  const text = value === null || value === undefined ? "" : String(value);
  return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
};

const SUMMARY_COLUMNS = ["runId", "serial", "disposition", "pdWaived", "startedAt", "endedAt", "durationMs", "firmwareVersion", "motorFirmwareVersion", "bleMac", "nrfDeviceId", "failSummary"] as const;

export function summaryCsv(records: readonly RunRecord[]): string {
  const lines = [SUMMARY_COLUMNS.join(","), ...records.map((r) => SUMMARY_COLUMNS.map((c) => csvCell(r[c])).join(","))];
  return `${lines.join("\r\n")}\r\n`;
}

export class FactoryRuns {
  private readonly runs = new Map<string, OpenRun>();
  /** newest first */
  private records: RunRecord[] = [];
  private uploaded = 0;

  constructor(
    private readonly bench: FactoryBench,
    private readonly roster: DeviceRoster,
    private readonly diagnostics: DiagnosticsState,
    private readonly now: () => number = Date.now,
    private readonly home: () => string = () => process.env["HOME"] || os.homedir(),
  ) {}

  private get settings(): Record<string, unknown> {
    return this.bench.script.settings as Record<string, unknown>;
  }

  /** Stores the known members it is given; the members it does not know are kept as they came. */
  setSettings(value: unknown): Record<string, unknown> {
    if (typeof value !== "object" || value === null || Array.isArray(value)) throw invalidParams("settings must be an object");
    for (const [name, v] of Object.entries(value)) {
      const check = SETTING_CHECKS[name];
      if (check !== undefined && !check(v)) throw invalidParams(`settings.${name} has a bad value`);
    }
    const stored = { ...this.settings, ...structuredClone(value) };
    this.bench.set({ settings: stored });
    return stored;
  }

  private unitOf(serial: string): DeviceRecord | null {
    const scan = serial.trim().toUpperCase();
    return this.roster.list().find((d) => typeof d["serial"] === "string" && d["serial"].toUpperCase() === scan) ?? null;
  }

  /** The USB-PD gate the service reads: waived on a bench station, else the unit's contract. */
  pdGate(): Gate {
    const verify = this.bench.verify() as { pdGate?: { status?: unknown; detail?: unknown } | null } | null;
    const gate = verify?.pdGate;
    if (!gate) return { id: "pd-negotiation", status: "fail", detail: "no USB-PD contract reported" };
    return { id: "pd-negotiation", status: String(gate.status), detail: str(gate.detail) };
  }

  gates(unit: DeviceRecord): Gate[] {
    const s = this.settings;
    const expected = str(s["expectedFirmware"]);
    const firmware = str(unit["firmware_version"]);
    const percent = num((unit["battery"] as { percent?: unknown } | null)?.percent);
    const floor = num(s["batteryMinPercent"]) ?? 0;
    const readings = this.diagnostics.readingsOf(unit.device_id);
    return [
      this.pdGate(),
      { id: "serial-match", status: "pass", detail: `${String(unit["serial"])} programmed` },
      expected === null
        ? { id: "firmware-version", status: "fail", detail: "expected version not set" }
        : { id: "firmware-version", status: firmware === expected ? "pass" : "fail", detail: firmware === expected ? firmware : `${firmware ?? "unreadable"} (need ${expected})` },
      { id: "battery-level", status: percent !== null && percent >= floor ? "pass" : "fail", detail: percent === null ? "unreadable" : `${percent}% (≥${floor}%)` },
      this.rssiGate(unit, readings.ble_radio, num(s["rssiMinDbm"]) ?? -1000),
      this.selfTestGate(readings.diag),
      this.hardwareIdGate(unit),
    ];
  }

  private rssiGate(unit: DeviceRecord, radio: Record<string, unknown> | null, floor: number): Gate {
    if (unit["transport"] !== "ble") return { id: "rssi", status: "skip", detail: "USB — n/a" };
    const slots = Array.isArray(radio?.["slots"]) ? (radio["slots"] as { connected?: unknown; rssi_dbm?: unknown }[]) : [];
    const heard = slots.filter((slot) => slot.connected === true).map((slot) => num(slot.rssi_dbm)).filter((v): v is number => v !== null);
    if (heard.length === 0) return { id: "rssi", status: "fail", detail: "no connected slot reported an RSSI" };
    const best = Math.max(...heard);
    return { id: "rssi", status: best >= floor ? "pass" : "fail", detail: `${best} dBm (≥${floor})` };
  }

  private selfTestGate(diag: Record<string, unknown>): Gate {
    const uptime = num(diag["uptime_seconds"]) ?? 0;
    const pong = num(diag["motor_last_pong_seconds"]) ?? 0;
    const reasons: string[] = [];
    if (pong <= 0) reasons.push("motor never ponged");
    else if (uptime - pong > PONG_FRESH_S) reasons.push(`motor link stale — last pong ${uptime - pong} s ago`);
    const misses = num(diag["motor_consecutive_misses"]) ?? 0;
    if (misses > 0) reasons.push(`${misses} active motor miss(es)`);
    if (((num(diag["reset_reason"]) ?? 0) & WATCHDOG_BIT) !== 0) reasons.push("last reset was a watchdog");
    return reasons.length === 0 ? { id: "self-test", status: "pass", detail: "motor link alive" } : { id: "self-test", status: "fail", detail: reasons.join("; ") };
  }

  private hardwareIdGate(unit: DeviceRecord): Gate {
    const mac = str(unit["ble_mac"]) ?? "";
    const nrf = str(unit["nrf_device_id"]) ?? "";
    if (MAC.test(mac) && NRF.test(nrf)) return { id: "hardware-id", status: "pass", detail: `MAC ${mac} · nRF ${nrf}` };
    return { id: "hardware-id", status: "fail", detail: "BLE MAC or nRF device ID not reported" };
  }

  start(serial: string): { accepted: boolean; runId: string | null; gates: Gate[] } {
    const unit = this.unitOf(serial);
    const runId = randomUUID();
    const startedMs = this.now();
    if (unit === null) {
      const gates = [{ id: "serial-match", status: "fail", detail: `no attached unit reports serial ${serial.trim().toUpperCase()}` }];
      this.keep(this.refusal(runId, serial.trim().toUpperCase(), null, startedMs, gates));
      return { accepted: false, runId: null, gates };
    }
    const gates = this.gates(unit);
    if (gates.some((g) => g.status !== "pass" && g.status !== "skip")) {
      this.keep(this.refusal(runId, String(unit["serial"]), unit, startedMs, gates));
      return { accepted: false, runId: null, gates };
    }
    const pdWaived = gates[0]!.status === "skip" && this.settings["benchWaivePd"] === true;
    this.runs.set(runId, { runId, unit, startedMs, pdWaived, steps: gates.map((g) => gateRecord(g, "Gate")), ship: null, record: null });
    return { accepted: true, runId, gates };
  }

  private refusal(runId: string, serial: string, unit: DeviceRecord | null, startedMs: number, gates: Gate[]): RunRecord {
    const steps = gates.map((g) => gateRecord(g, "Gate"));
    return this.recordOf({ runId, serial, unit, startedMs, pdWaived: false, steps, summaryPrefix: "start refused — " });
  }

  private open(runId: unknown): OpenRun {
    if (typeof runId !== "string") throw invalidParams("runId must be a text");
    const run = this.runs.get(runId);
    if (run === undefined) throw new RpcFault(FACTORY_REFUSED, `unknown run ${runId}`);
    return run;
  }

  private unfinished(runId: unknown): OpenRun {
    const run = this.open(runId);
    if (run.record !== null) throw new RpcFault(FACTORY_REFUSED, `run ${run.runId} is already finished`);
    return run;
  }

  step(runId: unknown, value: unknown): null {
    const run = this.unfinished(runId);
    const step = stepOf(value);
    const at = run.steps.findIndex((s) => s.id === step.id);
    if (at >= 0) run.steps[at] = step;
    else run.steps.push(step);
    return null;
  }

  /** Over Bluetooth the link drops as the unit goes to sleep, so the service cannot see it go. */
  ship(runId: unknown): { acked: boolean; detail: string | null } {
    const run = this.unfinished(runId);
    const scripted = this.bench.script.ship;
    const unit = this.roster.list().find((d) => d.device_id === run.unit.device_id);
    const answer =
      scripted ??
      (unit?.["transport"] === "ble"
        ? { acked: false, detail: "Confirm power-off: the Bluetooth link dropped before the unit acknowledged ship mode" }
        : { acked: true, detail: null });
    run.ship = { ...answer };
    return answer;
  }

  private shipStep(run: OpenRun, confirmed: boolean | null): StepRecord | null {
    if (run.ship === null) return null;
    const step = (status: StepRecord["status"], detail: string): StepRecord => ({ id: "ship-state", kind: "ShipState", status, attempts: 1, measurements: [], detail });
    if (run.ship.acked) return step("pass", "factory reset, ship mode and power-off acknowledged");
    if (confirmed === true) return step("pass", "operator confirmed power-off");
    if (confirmed === false) return step("fail", "operator reports the unit still on after the ship command");
    return step("fail", run.ship.detail ?? "ship command not acknowledged");
  }

  finish(runId: unknown, confirmed: unknown): { record: RunRecord } {
    if (confirmed !== undefined && confirmed !== null && typeof confirmed !== "boolean") throw invalidParams("shipOperatorConfirmed must be true, false or null");
    const run = this.open(runId);
    // A repeated finish (a save retried after its answer was lost) gets the record it made.
    if (run.record !== null) return { record: run.record };
    const ship = this.shipStep(run, (confirmed ?? null) as boolean | null);
    const steps = ship === null ? [...run.steps] : [...run.steps.filter((s) => s.id !== "ship-state"), ship];
    run.record = this.recordOf({ runId: run.runId, serial: String(run.unit["serial"]), unit: run.unit, startedMs: run.startedMs, pdWaived: run.pdWaived, steps, summaryPrefix: "" });
    this.keep(run.record);
    return { record: run.record };
  }

  private recordOf(r: { runId: string; serial: string; unit: DeviceRecord | null; startedMs: number; pdWaived: boolean; steps: StepRecord[]; summaryPrefix: string }): RunRecord {
    const endedMs = this.now();
    const failed = r.steps.filter((s) => s.status === "fail");
    const complete = HANDS_ON.every((id) => r.steps.some((s) => s.id === id && s.status === "pass"));
    const disposition = failed.length > 0 ? "rework" : complete ? "pass" : "incomplete";
    return {
      runId: r.runId,
      serial: r.serial,
      disposition,
      pdWaived: r.pdWaived,
      startedAt: new Date(r.startedMs).toISOString(),
      endedAt: new Date(endedMs).toISOString(),
      durationMs: endedMs - r.startedMs,
      firmwareVersion: str(r.unit?.["firmware_version"]),
      motorFirmwareVersion: str(r.unit?.["motor_firmware_version"]),
      bleMac: str(r.unit?.["ble_mac"]),
      nrfDeviceId: str(r.unit?.["nrf_device_id"]),
      failSummary: failed.length === 0 ? null : r.summaryPrefix + failed.map((s) => `${s.id}: ${s.detail ?? "failed"}`).join("; "),
      steps: r.steps,
    };
  }

  private keep(record: RunRecord): void {
    this.records.unshift(record);
    const sync = this.bench.script.sync;
    if (sync.configured && sync.lastError === null) this.uploaded += 1;
  }

  list(params: unknown): { records: RunRecord[] } {
    const limit = paramsObject(params)["limit"] ?? null;
    if (limit !== null && (!Number.isInteger(limit) || (limit as number) < 1)) throw invalidParams("limit must be a positive integer or null");
    const filter = filterOf(params);
    const found = this.records.filter((r) => matches(r, filter));
    return { records: structuredClone(limit === null ? found : found.slice(0, limit as number)) };
  }

  exportSummary(params: unknown): { rows: number; path: string } {
    const filter = filterOf(params);
    const rows = this.records.filter((r) => matches(r, filter));
    const folder = str(this.settings["exportDir"]) ?? path.join(this.home(), ...SUMMARY_FOLDER);
    const stamp = new Date(this.now()).toISOString().replaceAll(":", "-").slice(0, 19);
    const file = path.join(folder, `fgt-summary-${stamp}.csv`);
    try {
      mkdirSync(folder, { recursive: true });
      writeFileSync(file, summaryCsv(rows));
    } catch (e) {
      throw new RpcFault(FACTORY_REFUSED, `cannot write ${file}: ${(e as Error).message}`);
    }
    return { rows: rows.length, path: file };
  }

  /** Records made while uploads worked count as uploaded; the rest wait. */
  syncStatus(): { configured: boolean; lastError: string | null; pending: number; ackedThisSession: number } {
    const sync = this.bench.script.sync;
    const pending = sync.pending ?? this.records.length - this.uploaded;
    return { configured: sync.configured, lastError: sync.lastError, pending, ackedThisSession: this.uploaded };
  }

  state() {
    return { records: structuredClone(this.records), open_runs: [...this.runs.values()].filter((r) => r.record === null).map((r) => r.runId) };
  }
}

export function registerFactoryRuns(table: MethodTable, bench: FactoryBench, runs: FactoryRuns): void {
  const p = (params: unknown) => paramsObject(params);
  const serialOf = (params: unknown) => {
    const serial = p(params)["serial"];
    if (typeof serial !== "string" || serial.trim() === "") throw invalidParams("serial must be a text");
    return serial;
  };
  table.set("factory.settings.set", ({ method, params }) => bench.answer(method, () => ({ settings: runs.setSettings(p(params)["settings"]) })));
  table.set("factory.wizard.start", ({ method, params }) => bench.answer(method, () => runs.start(serialOf(params))));
  table.set("factory.wizard.step", ({ method, params }) => bench.answer(method, () => runs.step(p(params)["runId"], p(params)["step"])));
  table.set("factory.wizard.ship", ({ method, params }) => bench.answer(method, () => runs.ship(p(params)["runId"])));
  table.set("factory.wizard.finish", ({ method, params }) => bench.answer(method, () => runs.finish(p(params)["runId"], p(params)["shipOperatorConfirmed"])));
  table.set("factory.records.list", ({ method, params }) => bench.answer(method, () => runs.list(params)));
  table.set("factory.records.exportSummary", ({ method, params }) => bench.answer(method, () => runs.exportSummary(params)));
  table.set("factory.sync.status", ({ method }) => bench.answer(method, () => runs.syncStatus()));
}

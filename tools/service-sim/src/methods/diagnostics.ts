// What the diagnostics pages read of the service: its log tail, and a Tallowmere's power,
// uptime, Bluetooth radio and field counters. Every value is set from the control channel.
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable } from "../service.js";
import { namedDevice } from "./device-params.js";
import type { DeviceRoster } from "./devices.js";

export const LOG_LEVELS = ["trace", "debug", "info", "warn", "error"] as const;
export type LogLevel = (typeof LOG_LEVELS)[number];

export interface ServiceLogEntry {
  timestamp: string;
  level: LogLevel;
  target: string;
  message: string;
  raw: string;
}

export interface DeviceReadings {
  power: Record<string, unknown>;
  storage_stats: Record<string, unknown>;
  ble_radio: Record<string, unknown> | null;
  diag: Record<string, unknown>;
}

export function defaultReadings(): DeviceReadings {
  return {
    power: { contract_exists: true, pdo_voltage_mv: 9000, pdo_max_current_ma: 3000, operating_current_ma: 1250, vbus_mv: 9040, connected: true },
    storage_stats: { uptime_seconds: 3725, bytes_used: 1_048_576, bytes_total: 8_388_608 },
    ble_radio: { advertising: "off", tx_power_dbm: 0, address: "F4:12:9A:3C:07:B1", address_type: "random" },
    diag: {
      reset_reason: 0,
      uptime_seconds: 3725,
      dropped_frames: 0,
      motor_resets: 0,
      bounce_edges_suppressed: 12,
      timer_commands_dropped: 0,
      motor_consecutive_misses: 0,
      motor_last_pong_seconds: 3721,
      drum_estops: 0,
      escape_press_halts: 0,
      estop_last_reason: 0,
      boot_state: 1,
    },
  };
}

const MAX_LINES_CAP = 10_000;

function count(params: Record<string, unknown>, key: string): number | null {
  const value = params[key];
  if (value === undefined || value === null) return null;
  if (typeof value !== "number" || !Number.isInteger(value) || value < 0) throw invalidParams(`${key} must be a non-negative integer`);
  return value;
}

export class DiagnosticsState {
  private logs: ServiceLogEntry[] = [];
  private readonly readings = new Map<string, DeviceReadings>();

  constructor(private readonly now: () => number = Date.now) {}

  addLogs(entries: readonly ServiceLogEntry[]): number {
    this.logs.push(...entries);
    return this.logs.length;
  }

  clearLogs(): void {
    this.logs = [];
  }

  readingsOf(deviceId: string): DeviceReadings {
    let r = this.readings.get(deviceId);
    if (!r) {
      r = defaultReadings();
      this.readings.set(deviceId, r);
    }
    return r;
  }

  setReadings(deviceId: string, change: Partial<DeviceReadings>): DeviceReadings {
    const current = this.readingsOf(deviceId);
    const next = { ...current, ...change };
    this.readings.set(deviceId, next);
    return next;
  }

  /**
   * The newest `max_lines` entries no older than the age limit and at or above the minimum level,
   * together with the newest `recent_lines` entries of any level; oldest first. An entry whose
   * time does not parse has no age and is kept by the age limit.
   */
  tail(params: Record<string, unknown>) {
    const maxLines = Math.min(count(params, "max_lines") ?? 500, MAX_LINES_CAP);
    const maxAgeHours = count(params, "max_age_hours");
    const recentLines = count(params, "recent_lines");
    const minLevel = params["min_level"] ?? "trace";
    if (!(LOG_LEVELS as readonly unknown[]).includes(minLevel)) throw invalidParams(`min_level must be one of ${LOG_LEVELS.join(", ")}`);
    const floor = LOG_LEVELS.indexOf(minLevel as LogLevel);
    const cutoff = maxAgeHours === null ? null : this.now() - maxAgeHours * 3_600_000;
    const young = (e: ServiceLogEntry) => {
      const t = Date.parse(e.timestamp);
      return cutoff === null || Number.isNaN(t) || t >= cutoff;
    };
    const inWindow = this.logs.map((entry, index) => ({ entry, index })).filter(({ entry }) => young(entry));
    const levelled = inWindow.filter(({ entry }) => LOG_LEVELS.indexOf(entry.level) >= floor);
    const taken = new Set(levelled.slice(-maxLines).map(({ index }) => index));
    if (recentLines !== null) for (const { index } of inWindow.slice(-recentLines)) taken.add(index);
    return {
      entries: [...taken].sort((a, b) => a - b).map((i) => this.logs[i]),
      tail_truncated: levelled.length > maxLines,
      recent_truncated: recentLines !== null && inWindow.length > recentLines,
    };
  }

  state() {
    return { logs: this.logs.length, readings: Object.fromEntries(this.readings) };
  }
}

export function registerDiagnostics(table: MethodTable, roster: DeviceRoster, state: DiagnosticsState): void {
  table.set("diagnostics.logs.tail", ({ params }) => state.tail(params === undefined || params === null ? {} : paramsObject(params)));
  const tallowmere = (params: unknown) => {
    const device = namedDevice(roster, params);
    if (device.family !== "tallowmere") throw invalidParams(`${device.device_id} has no such readings`);
    return state.readingsOf(device.device_id);
  };
  table.set("device.power", ({ params }) => ({ status: tallowmere(params).power }));
  table.set("device.storageStats", ({ params }) => ({ stats: tallowmere(params).storage_stats }));
  table.set("device.bleRadioStatus", ({ params }) => {
    const radio = tallowmere(params).ble_radio;
    if (radio === null) throw invalidParams("this firmware does not report its radio");
    return { status: radio };
  });
  table.set("device.diag", ({ params }) => ({ diag: tallowmere(params).diag }));
}

// "device.rollback." methods: each device's settings snapshots. A device is seeded on first use
// with one snapshot of every kind, one of a kind this program does not know and one at 0 ms.
// Restoring first saves the current settings as a "pre-restore" snapshot.
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable } from "../service.js";
import type { DeviceRoster } from "./devices.js";
import { namedDevice } from "./device-params.js";

export interface Snapshot {
  timestamp_ms: number;
  kind: string;
  summary: string;
}

const DAY_MS = 86_400_000;

function seed(now: number): Snapshot[] {
  return [
    { timestamp_ms: now - 1 * DAY_MS, kind: "manual", summary: "Saved by hand" },
    { timestamp_ms: now - 3 * DAY_MS, kind: "pre-restore", summary: "Before restoring an older snapshot" },
    { timestamp_ms: now - 7 * DAY_MS, kind: "pre-update", summary: "Before firmware 2.4.0" },
    { timestamp_ms: now - 9 * DAY_MS, kind: "factory-reset", summary: "Before a factory reset" },
    { timestamp_ms: 0, kind: "pre-update", summary: "Before the first firmware update" },
  ];
}

export class RollbackStore {
  private readonly byDevice = new Map<string, Snapshot[]>();

  constructor(private readonly now: () => number = Date.now) {}

  list(deviceId: string): Snapshot[] {
    let snapshots = this.byDevice.get(deviceId);
    if (snapshots === undefined) {
      snapshots = seed(this.now());
      this.byDevice.set(deviceId, snapshots);
    }
    return snapshots;
  }

  restore(deviceId: string, timestampMs: number): number {
    const snapshots = this.list(deviceId);
    if (!snapshots.some((s) => s.timestamp_ms === timestampMs)) throw invalidParams(`no snapshot at ${timestampMs}`);
    // Two snapshots never share a time: it is their identity.
    let at = this.now();
    while (snapshots.some((s) => s.timestamp_ms === at)) at += 1;
    snapshots.unshift({ timestamp_ms: at, kind: "pre-restore", summary: "Before restoring a snapshot" });
    return timestampMs;
  }
}

export function registerRollback(table: MethodTable, roster: DeviceRoster, store: RollbackStore): void {
  table.set("device.rollback.list", ({ params }) => ({ snapshots: [...store.list(namedDevice(roster, params).device_id)] }));
  table.set("device.rollback.restore", ({ params }) => {
    const device = namedDevice(roster, params);
    const timestamp = paramsObject(params)["timestamp_ms"];
    if (typeof timestamp !== "number" || !Number.isInteger(timestamp)) throw invalidParams("timestamp_ms must be an integer");
    return { restored_timestamp_ms: store.restore(device.device_id, timestamp) };
  });
}

// "device.offlineUpdate." methods of the Wi-Fi devices (Marrowin, smart Hearthdeck): the status,
// the check, and an update sent from this computer. Like the firmware install, an update moves
// one event at a time when the control channel advances it.
import { RpcFault } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import type { DeviceRecord, DeviceRoster } from "./devices.js";
import { namedDevice } from "./device-params.js";

export const OFFLINE_UPDATE_REFUSED = -32033;
export const UPDATE_BYTES = 25_600_000;

const WIFI_FAMILIES = ["marrowin", "smart-hearthdeck"];

export interface OfflineStatus {
  supported: boolean;
  unsupported_reason: string | null;
  gate_reason: string | null;
  running: boolean;
  active: OfflineEvent | null;
  device_state: string;
  device_reason: string | null;
  from_version: string | null;
  to_version: string | null;
  resumable: boolean;
  cancellable: boolean;
  server_verdict: { reason: string | null; replaces_stop: boolean } | null;
  last_result: { result: "succeeded" | "failed" | "rolled_back"; version: string | null } | null;
}

export type OfflineEvent = {
  device_id: string;
  phase: string;
  bytes_done: number;
  bytes_total: number;
  device_state: string | null;
  reason: string | null;
  from_version: string | null;
  to_version: string | null;
  needed_bytes: number | null;
};

export interface CheckAnswer {
  upgrade_available: boolean;
  to_version: string | null;
  from_version: string | null;
  reason: string | null;
}

/** How the next update of a device goes. */
export interface OfflineScenario {
  /** the device asks its user to confirm: "accept" goes on, "decline" leaves it staged */
  confirm: "accept" | "decline" | null;
  /** the update fails at the first event of this phase with the reason */
  fail_at: { phase: string; reason: string; needed_bytes?: number } | null;
  /** the device is unplugged halfway through the send; starting again resumes */
  unplug_mid_send: boolean;
  /** what a cancel answers; by default it cancels (or, while unplugged, stops on this computer) */
  cancel: { cancelled: boolean; reason: string | null } | null;
  /** "device.offlineUpdate.start" fails with this message */
  start_error: string | null;
}

type Step = { phase: string; done?: number; state?: string; reason?: string } | { unplug: true };

interface Device {
  status: OfflineStatus;
  check: CheckAnswer | { error: string };
  scenario: OfflineScenario;
  script: Step[];
  /** the cable is out: the device stays listed (it is still paired) but receives nothing */
  unplugged: boolean;
}

export function defaultOfflineScenario(): OfflineScenario {
  return { confirm: null, fail_at: null, unplug_mid_send: false, cancel: null, start_error: null };
}

const ENDING = ["done", "up_to_date", "failed", "cancelled", "ready_on_device"];

function updateScript(s: OfflineScenario): Step[] {
  const half = UPDATE_BYTES / 2;
  return [
    { phase: "downloading", done: 0 },
    { phase: "downloading", done: half },
    { phase: "downloading", done: UPDATE_BYTES },
    { phase: "sending", done: 0, state: "receiving" },
    { phase: "sending", done: half, state: "receiving" },
    ...(s.unplug_mid_send ? [{ unplug: true } as const] : []),
    { phase: "sending", done: UPDATE_BYTES, state: "receiving" },
    { phase: "verifying", state: "verifying" },
    ...(s.confirm ? [{ phase: "awaiting_confirmation", state: "awaiting_confirm" }] : []),
    ...(s.confirm === "decline" ? [{ phase: "ready_on_device", state: "staged", reason: "user_declined" }] : []),
    { phase: "staging", state: "staged" },
    { phase: "installing", state: "installing" },
    { phase: "done", state: "idle" },
  ];
}

export class OfflineUpdates {
  private readonly devices = new Map<string, Device>();

  constructor(
    private readonly roster: DeviceRoster,
    private readonly service: () => Service | null,
  ) {}

  private of(record: DeviceRecord): Device {
    let d = this.devices.get(record.device_id);
    if (d === undefined) {
      const version = typeof record["firmware_version"] === "string" ? record["firmware_version"] : null;
      const wifi = WIFI_FAMILIES.includes(record.family);
      d = {
        status: {
          supported: wifi,
          unsupported_reason: wifi ? null : "not_supported",
          gate_reason: null,
          running: false,
          active: null,
          device_state: "idle",
          device_reason: null,
          from_version: version,
          to_version: null,
          resumable: false,
          cancellable: false,
          server_verdict: null,
          last_result: null,
        },
        check: { upgrade_available: false, to_version: null, from_version: version, reason: null },
        scenario: defaultOfflineScenario(),
        script: [],
        unplugged: false,
      };
      this.devices.set(record.device_id, d);
    }
    return d;
  }

  private byId(deviceId: string): Device {
    const record = this.roster.list().find((r) => r.device_id === deviceId);
    const known = this.devices.get(deviceId);
    if (known) return known;
    if (!record) throw new Error(`no attached device ${deviceId}`);
    return this.of(record);
  }

  status(record: DeviceRecord): OfflineStatus {
    return structuredClone(this.of(record).status);
  }

  check(record: DeviceRecord): CheckAnswer {
    const { check } = this.of(record);
    if ("error" in check) throw new RpcFault(OFFLINE_UPDATE_REFUSED, check.error);
    return { ...check };
  }

  setStatus(deviceId: string, patch: Partial<OfflineStatus>): OfflineStatus {
    const d = this.byId(deviceId);
    d.status = { ...d.status, ...structuredClone(patch) };
    return structuredClone(d.status);
  }

  setCheck(deviceId: string, check: CheckAnswer | { error: string }): void {
    this.byId(deviceId).check = structuredClone(check);
  }

  setScenario(deviceId: string, scenario: OfflineScenario): void {
    this.byId(deviceId).scenario = scenario;
  }

  running(): number {
    return [...this.devices.values()].filter((d) => d.status.running).length;
  }

  start(record: DeviceRecord): void {
    const d = this.of(record);
    if (d.scenario.start_error !== null) throw new RpcFault(OFFLINE_UPDATE_REFUSED, d.scenario.start_error);
    if (!d.status.supported) throw new RpcFault(OFFLINE_UPDATE_REFUSED, `device.offlineUpdate.start refused: ${d.status.unsupported_reason}`);
    if (d.status.running) throw new RpcFault(OFFLINE_UPDATE_REFUSED, "device.offlineUpdate.start refused: an update is already running");
    // A stopped send picks up where it left off.
    if (!d.status.resumable) {
      d.script = updateScript(d.scenario);
      d.status.to_version = "to_version" in d.check ? d.check.to_version : d.status.to_version;
    }
    d.script.unshift({ phase: "preparing" });
    Object.assign(d.status, { running: true, resumable: false, cancellable: true, device_reason: null });
  }

  cancel(record: DeviceRecord): { cancelled: boolean; reason: string | null } {
    const d = this.of(record);
    const outcome = d.scenario.cancel ?? { cancelled: true, reason: d.unplugged ? "device_disconnected" : null };
    if (outcome.cancelled) {
      d.script = [];
      Object.assign(d.status, { running: false, active: null, resumable: false, cancellable: false, device_state: "idle" });
      this.publish(record.device_id, d, { phase: "cancelled" });
    }
    return { ...outcome };
  }

  /** Plays the next step of a device's update; answers what happened. */
  advance(deviceId: string): Record<string, unknown> {
    const d = this.byId(deviceId);
    const step = d.script.shift();
    if (step === undefined) throw new Error(`no update running on ${deviceId}`);
    if ("unplug" in step) {
      d.unplugged = true;
      const event = this.publish(deviceId, d, { phase: "sending", done: UPDATE_BYTES / 2, state: "receiving", reason: "device_disconnected" });
      // The next step plugs it back in: nothing runs, the device holds what it received.
      d.script.unshift({ phase: "__replug" });
      return { item: "unplugged", event, remaining: d.script.length };
    }
    if (step.phase === "__replug") {
      d.unplugged = false;
      Object.assign(d.status, { running: false, active: null, resumable: true, cancellable: true, device_state: "receiving" });
      return { item: "plugged_in", remaining: d.script.length };
    }
    const fail = d.scenario.fail_at;
    if (fail && fail.phase === step.phase) {
      d.script = [];
      const event = this.publish(deviceId, d, { phase: "failed", reason: fail.reason }, fail.needed_bytes ?? null);
      Object.assign(d.status, { running: false, active: null, cancellable: false, device_state: "idle" });
      if (fail.reason === "install_failed") d.status.last_result = { result: "failed", version: d.status.to_version };
      return { item: "event", event, remaining: 0 };
    }
    const event = this.publish(deviceId, d, step);
    if (step.phase === "ready_on_device") {
      d.script = [];
      Object.assign(d.status, { running: false, active: null, cancellable: false, device_state: "staged", device_reason: "user_declined" });
    } else if (step.phase === "done") {
      const version = d.status.to_version;
      Object.assign(d.status, { running: false, active: null, cancellable: false, device_state: "idle", from_version: version, to_version: null });
      d.status.last_result = { result: "succeeded", version };
      d.check = { upgrade_available: false, to_version: null, from_version: version, reason: null };
      if (version !== null) this.roster.update(deviceId, { firmware_version: version });
    } else if (step.phase === "awaiting_confirmation" && d.scenario.confirm === "decline") {
      d.status.device_state = "awaiting_confirm";
    }
    return { item: "event", event, remaining: d.script.length };
  }

  private publish(deviceId: string, d: Device, step: { phase: string; done?: number; state?: string; reason?: string }, needed: number | null = null): OfflineEvent {
    const sized = step.done !== undefined;
    const event: OfflineEvent = {
      device_id: deviceId,
      phase: step.phase,
      bytes_done: step.done ?? 0,
      bytes_total: sized ? UPDATE_BYTES : 0,
      device_state: step.state ?? null,
      reason: step.reason ?? null,
      from_version: d.status.from_version,
      to_version: d.status.to_version,
      needed_bytes: needed,
    };
    if (!ENDING.includes(step.phase)) d.status.active = event;
    if (step.state) d.status.device_state = step.state;
    this.service()?.publish("device.offlineUpdate.event", event, (sub) => sub.params["device_id"] === deviceId);
    return event;
  }
}

export function registerOfflineUpdates(table: MethodTable, roster: DeviceRoster, updates: OfflineUpdates): void {
  table.set("device.offlineUpdate.status", ({ params }) => updates.status(namedDevice(roster, params)));
  table.set("device.offlineUpdate.check", ({ params }) => updates.check(namedDevice(roster, params)));
  table.set("device.offlineUpdate.start", ({ params }) => {
    updates.start(namedDevice(roster, params));
    return null;
  });
  table.set("device.offlineUpdate.cancel", ({ params }) => updates.cancel(namedDevice(roster, params)));
  table.set("device.offlineUpdate.subscribe", ({ service, session, method, params }) => {
    namedDevice(roster, params);
    return { subscription_id: service.subscribe(session, method, params).id };
  });
}

// "devices." methods: the attached devices (one simulated Tallowmere by default) and the
// known-devices document, which remembers whether a Tallowmere was ever used on this computer.
import { VersionedDocument } from "../documents.js";
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";

export type DeviceRecord = Record<string, unknown> & { device_id: string; family: string };

export interface KnownDevices {
  tallowmere: boolean;
}

const FAMILIES = ["tallowmere", "nimbo", "marrowin", "smart-hearthdeck"];

export function simulatedTallowmere(nowMs: number): DeviceRecord {
  return {
    device_id: "tallowmere-sim-1",
    family: "tallowmere",
    hardware_generation: 1,
    display_name: "Tallowmere",
    serial: "BV25010001",
    ble_mac: "F4:12:9A:3C:07:B1",
    nrf_device_id: "8C3E5A17D2F04B69",
    firmware_version: "2.4.1",
    motor_firmware_version: "1.3.0",
    battery: { percent: 87, charging: false },
    transport: "usb",
    transports: [{ kind: "usb" }],
    ble_slot: null,
    reachability: "reachable",
    motor_busy: false,
    mode: "normal",
    mount_path: null,
    pairing: null,
    account_match: null,
    drafting_live: false,
    drafts_generation: 0,
    config_generation: 0,
    backlight: { h: 0, s: 0, v: 128 },
    backlight_captured_ms: nowMs,
    timer_captured_ms: nowMs,
    timer_running: false,
    timer_base_seconds: 0,
    timer_mode: "count-up",
    capabilities: ["stats", "custom-keymaps"],
    capability_names: ["matrix-subscribe", "keycode-stream", "timer-state", "state-push"],
    firmware_capabilities: ["matrix_subscribe", "keycode_stream", "timer_state", "device_state"],
  };
}

export type DeviceEventKind = "attached" | "updated" | "detached";

/** The attached devices, with a "devices.event" for every change. */
export class DeviceRoster {
  private readonly devices = new Map<string, DeviceRecord>();

  constructor(
    private readonly service: () => Service | null,
    readonly known: VersionedDocument<KnownDevices>,
  ) {}

  list(): DeviceRecord[] {
    return [...this.devices.values()].map((d) => structuredClone(d));
  }

  attach(record: DeviceRecord): void {
    this.devices.set(record.device_id, structuredClone(record));
    this.emit("attached", record.device_id);
    // Using a Tallowmere here is what the known-devices document remembers.
    if (record.family === "tallowmere") this.markTallowmereKnown();
  }

  update(deviceId: string, changes: Record<string, unknown>): void {
    const current = this.devices.get(deviceId);
    if (current === undefined) throw new Error(`no attached device ${deviceId}`);
    this.devices.set(deviceId, { ...current, ...structuredClone(changes), device_id: deviceId, family: current.family });
    this.emit("updated", deviceId);
  }

  detach(deviceId: string): void {
    if (!this.devices.delete(deviceId)) throw new Error(`no attached device ${deviceId}`);
    this.emit("detached", deviceId);
  }

  markTallowmereKnown(): void {
    if (!this.known.get().value.tallowmere) {
      const doc = this.known.replace({ tallowmere: true });
      this.service()?.publish("devices.known.event", doc);
    }
  }

  private emit(kind: DeviceEventKind, deviceId: string): void {
    const device = this.devices.get(deviceId);
    const event: Record<string, unknown> = { kind, device_id: deviceId };
    if (device !== undefined) event["device"] = structuredClone(device);
    this.service()?.publish("devices.event", event);
  }
}

export function registerDevices(table: MethodTable, roster: DeviceRoster): void {
  table.set("devices.list", () => ({ devices: roster.list() }));
  // The service clears its Bluetooth back-offs and probes again; the simulated roster is already current.
  table.set("devices.rescan", () => null);
  table.set("devices.known.get", () => roster.known.get());
  table.set("devices.known.subscribe", ({ service, session, method, params, afterAnswer }) => {
    const sub = service.subscribe(session, method, params);
    afterAnswer(() => service.notify(session, sub, roster.known.get()));
    return { subscription_id: sub.id };
  });
  table.set("devices.known.declare", ({ params }) => {
    const family = paramsObject(params)["family"];
    if (typeof family !== "string" || !FAMILIES.includes(family)) {
      throw invalidParams(`family must be one of ${FAMILIES.join(", ")}`);
    }
    if (family === "tallowmere") roster.markTallowmereKnown();
    return roster.known.get();
  });
}

// The Tallowmere's four host slots: "device.slots.list" and the "device.slots.event" that follows
// every change. Slot 0 is USB (this computer, active), 1..3 are Bluetooth and start empty.
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import type { DeviceRoster } from "./devices.js";
import { namedDevice } from "./device-params.js";

export type SlotState = "connected" | "paired-but-not-connected" | "pairing-in-progress" | "failed" | "empty";
export type OsProfile = "macos" | "windows" | "linux" | "ios" | "android" | "unset";

export interface Slot {
  slot_index: number;
  kind: "usb" | "ble";
  state: SlotState;
  active: boolean;
  likely_forgotten: boolean;
  host_name: string | null;
  os_profile: OsProfile;
  signal_dbm: number | null;
  last_seen_ms: number | null;
  peer_addr: string | null;
}

export const SLOT_COUNT = 4;
export const OS_PROFILES: readonly OsProfile[] = ["macos", "windows", "linux", "ios", "android", "unset"];

export function defaultSlots(nowMs: number): Slot[] {
  const empty = (slot_index: number): Slot => ({
    slot_index,
    kind: "ble",
    state: "empty",
    active: false,
    likely_forgotten: false,
    host_name: null,
    os_profile: "unset",
    signal_dbm: null,
    last_seen_ms: null,
    peer_addr: null,
  });
  return [
    { ...empty(0), kind: "usb", state: "connected", active: true, host_name: "This computer", os_profile: "linux", last_seen_ms: nowMs },
    empty(1),
    empty(2),
    empty(3),
  ];
}

/** The slots of each Tallowmere, made on first use; other families have none. */
export class SlotBank {
  private readonly byDevice = new Map<string, Slot[]>();

  constructor(
    private readonly service: () => Service | null,
    private readonly now: () => number = Date.now,
  ) {}

  slots(deviceId: string, family: string): Slot[] {
    if (family !== "tallowmere") return [];
    let slots = this.byDevice.get(deviceId);
    if (slots === undefined) {
      slots = defaultSlots(this.now());
      this.byDevice.set(deviceId, slots);
    }
    return structuredClone(slots);
  }

  /** Replaces one slot's fields (not its index) and tells the device's followers. */
  change(deviceId: string, family: string, slotIndex: number, changes: Partial<Slot>): Slot[] {
    const slots = this.slots(deviceId, family);
    const slot = slots[slotIndex];
    if (slot === undefined) throw new Error(`slot_index must be 0 to ${SLOT_COUNT - 1} on a Tallowmere`);
    slots[slotIndex] = { ...slot, ...structuredClone(changes), slot_index: slotIndex };
    this.byDevice.set(deviceId, slots);
    this.publish(deviceId, family);
    return this.slots(deviceId, family);
  }

  publish(deviceId: string, family: string): number {
    const event = { device_id: deviceId, slots: this.slots(deviceId, family) };
    return this.service()?.publish("device.slots.event", event, (sub) => sub.params["device_id"] === deviceId) ?? 0;
  }
}

export function registerSlots(table: MethodTable, roster: DeviceRoster, bank: SlotBank): void {
  table.set("device.slots.list", ({ params }) => {
    const device = namedDevice(roster, params);
    return { slots: bank.slots(device.device_id, device.family) };
  });
  table.set("device.slots.setProfile", ({ params, afterAnswer }) => {
    const device = namedDevice(roster, params);
    const p = paramsObject(params);
    const index = p["slot_index"];
    const profile = p["os_profile"];
    if (device.family !== "tallowmere") throw invalidParams(`${device.device_id} has no host slots`);
    if (typeof index !== "number" || !Number.isInteger(index) || index < 0 || index >= SLOT_COUNT) {
      throw invalidParams(`slot_index must be 0 to ${SLOT_COUNT - 1} on a Tallowmere`);
    }
    if (!OS_PROFILES.includes(profile as OsProfile)) throw invalidParams(`os_profile must be one of ${OS_PROFILES.join(", ")}`);
    // The answer goes first, then the event that carries the changed list.
    afterAnswer(() => bank.change(device.device_id, device.family, index, { os_profile: profile as OsProfile }));
    return { slot_index: index, os_profile: profile };
  });
}

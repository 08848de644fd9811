// The Tallowmere's four host slots: "device.slots.list" and the "device.slots.event" that follows
// every change. Slot 0 is USB (this computer, active), 1..3 are Bluetooth and start empty.
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import type { DeviceRecord, DeviceRoster } from "./devices.js";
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

/** How a pairing window the device opened ends. */
export type PairingEnd = "bonded" | "failed" | "closed";
export const PAIRING_ENDS: readonly PairingEnd[] = ["bonded", "failed", "closed"];

/** How long a Tallowmere keeps a pairing window open before it gives up. */
export const PAIRING_WINDOW_MS = 60_000;

/** What a host that bonds brings to its slot. */
export interface BondedHost {
  host_name?: string | null;
  os_profile?: OsProfile;
  signal_dbm?: number | null;
  peer_addr?: string | null;
}

function slotRange(): string {
  return `slot_index must be 0 to ${SLOT_COUNT - 1} on a Tallowmere`;
}

/** The slots of each Tallowmere, made on first use; other families have none. */
export class SlotBank {
  private readonly byDevice = new Map<string, Slot[]>();
  private readonly windows = new Map<string, ReturnType<typeof setTimeout>>();
  /** Tests shorten it so a window's end is seen without waiting a minute. */
  pairingWindowMs = PAIRING_WINDOW_MS;

  constructor(
    private readonly service: () => Service | null,
    private readonly now: () => number = Date.now,
  ) {}

  slots(deviceId: string, family: string): Slot[] {
    return structuredClone(this.stored(deviceId, family));
  }

  private stored(deviceId: string, family: string): Slot[] {
    if (family !== "tallowmere") return [];
    let slots = this.byDevice.get(deviceId);
    if (slots === undefined) {
      slots = defaultSlots(this.now());
      this.byDevice.set(deviceId, slots);
    }
    return slots;
  }

  private slot(deviceId: string, family: string, slotIndex: number): Slot {
    const slot = this.stored(deviceId, family)[slotIndex];
    if (slot === undefined || !Number.isInteger(slotIndex)) throw new Error(slotRange());
    return slot;
  }

  /** Replaces one slot's fields (not its index) and tells the device's followers. */
  change(deviceId: string, family: string, slotIndex: number, changes: Partial<Slot>): Slot[] {
    const slot = this.slot(deviceId, family, slotIndex);
    if (changes.state !== undefined && changes.state !== "pairing-in-progress") this.stopWindow(deviceId, slotIndex);
    Object.assign(slot, structuredClone(changes), { slot_index: slotIndex });
    this.publish(deviceId, family);
    return this.slots(deviceId, family);
  }

  /** Routes typing to one slot; the others stop being active. */
  activate(deviceId: string, family: string, slotIndex: number): void {
    const target = this.slot(deviceId, family, slotIndex);
    if (target.state === "empty" || target.state === "pairing-in-progress") throw new Error(`slot ${slotIndex} has no host to switch to`);
    for (const s of this.stored(deviceId, family)) s.active = s.slot_index === slotIndex;
    this.publish(deviceId, family);
  }

  /** Clears a Bluetooth slot's bond; the slot becomes empty. */
  unpair(deviceId: string, family: string, slotIndex: number): void {
    const slot = this.slot(deviceId, family, slotIndex);
    if (slot.kind === "usb") throw new Error(`slot ${slotIndex} is the USB slot and holds no bond`);
    this.stopWindow(deviceId, slotIndex);
    Object.assign(slot, emptied(slot));
    this.publish(deviceId, family);
  }

  /** Opens a pairing window on an empty Bluetooth slot; it closes by itself after `pairingWindowMs`. */
  pair(deviceId: string, family: string, slotIndex: number): void {
    const slot = this.slot(deviceId, family, slotIndex);
    if (slot.kind === "usb") throw new Error(`slot ${slotIndex} is the USB slot and pairs by cable`);
    if (slot.state !== "empty") throw new Error(`slot ${slotIndex} is not empty; forget it before pairing again`);
    slot.state = "pairing-in-progress";
    slot.likely_forgotten = false;
    const key = `${deviceId}\u0000${slotIndex}`;
    const timer = setTimeout(() => {
      this.windows.delete(key);
      if (slot.state === "pairing-in-progress") this.endPairing(deviceId, family, slotIndex, "closed");
    }, this.pairingWindowMs);
    timer.unref?.();
    this.windows.set(key, timer);
    this.publish(deviceId, family);
  }

  /** Ends an open pairing window as the keyboard would: a host bonded, the bond failed, or it timed out. */
  endPairing(deviceId: string, family: string, slotIndex: number, end: PairingEnd, host: BondedHost = {}): Slot[] {
    const slot = this.slot(deviceId, family, slotIndex);
    if (slot.state !== "pairing-in-progress") throw new Error(`slot ${slotIndex} has no pairing window open`);
    this.stopWindow(deviceId, slotIndex);
    if (end === "bonded") {
      Object.assign(slot, {
        state: "connected",
        host_name: host.host_name ?? "Paired host",
        os_profile: host.os_profile ?? "unset",
        signal_dbm: host.signal_dbm ?? -60,
        peer_addr: host.peer_addr ?? null,
        last_seen_ms: this.now(),
      });
    } else if (end === "failed") slot.state = "failed";
    else Object.assign(slot, emptied(slot));
    this.publish(deviceId, family);
    return this.slots(deviceId, family);
  }

  /** Clears this computer's slot, if the record names one, and reports what is left to do. */
  forget(device: DeviceRecord): { needs_os_bond_removal: boolean; cleared_slots: number[] } {
    const cleared: number[] = [];
    const slotIndex = device["ble_slot"];
    if (typeof slotIndex === "number") {
      const slot = this.stored(device.device_id, device.family)[slotIndex];
      if (slot !== undefined && slot.kind === "ble" && slot.state !== "empty") {
        this.stopWindow(device.device_id, slotIndex);
        Object.assign(slot, emptied(slot));
        cleared.push(slotIndex);
        this.publish(device.device_id, device.family);
      }
    }
    const transports = Array.isArray(device["transports"]) ? (device["transports"] as unknown[]) : [];
    const overBluetooth = device["transport"] === "ble" || transports.some((t) => typeof t === "object" && t !== null && (t as { kind?: unknown }).kind === "ble");
    return { needs_os_bond_removal: overBluetooth, cleared_slots: cleared };
  }

  /** Stops every open window's timer, so a stopped stand-in leaves nothing behind. */
  stop(): void {
    for (const timer of this.windows.values()) clearTimeout(timer);
    this.windows.clear();
  }

  private stopWindow(deviceId: string, slotIndex: number): void {
    const key = `${deviceId}\u0000${slotIndex}`;
    const timer = this.windows.get(key);
    if (timer !== undefined) clearTimeout(timer);
    this.windows.delete(key);
  }

  publish(deviceId: string, family: string): number {
    const event = { device_id: deviceId, slots: this.slots(deviceId, family) };
    return this.service()?.publish("device.slots.event", event, (sub) => sub.params["device_id"] === deviceId) ?? 0;
  }
}

function emptied(slot: Slot): Partial<Slot> {
  return {
    state: "empty",
    active: false,
    likely_forgotten: false,
    host_name: null,
    os_profile: "unset",
    signal_dbm: null,
    last_seen_ms: null,
    peer_addr: null,
    kind: slot.kind,
  };
}

/** The Tallowmere a slot method names and the slot index it asks for. */
function namedSlot(roster: DeviceRoster, params: unknown): { device: DeviceRecord; index: number } {
  const device = namedDevice(roster, params);
  if (device.family !== "tallowmere") throw invalidParams(`${device.device_id} has no host slots`);
  const index = paramsObject(params)["slot_index"];
  if (typeof index !== "number" || !Number.isInteger(index) || index < 0 || index >= SLOT_COUNT) throw invalidParams(slotRange());
  return { device, index };
}

/** Runs a bank change, turning its refusal into invalid params; the event follows the answer. */
function refusedAsInvalid(run: () => void): void {
  try {
    run();
  } catch (e) {
    throw invalidParams((e as Error).message);
  }
}

export function registerSlots(table: MethodTable, roster: DeviceRoster, bank: SlotBank): void {
  table.set("device.slots.list", ({ params }) => {
    const device = namedDevice(roster, params);
    return { slots: bank.slots(device.device_id, device.family) };
  });
  table.set("device.slots.setProfile", ({ params, afterAnswer }) => {
    const { device, index } = namedSlot(roster, params);
    const profile = paramsObject(params)["os_profile"];
    if (!OS_PROFILES.includes(profile as OsProfile)) throw invalidParams(`os_profile must be one of ${OS_PROFILES.join(", ")}`);
    // The answer goes first, then the event that carries the changed list.
    afterAnswer(() => bank.change(device.device_id, device.family, index, { os_profile: profile as OsProfile }));
    return { slot_index: index, os_profile: profile };
  });
  table.set("device.slots.rename", ({ params, afterAnswer }) => {
    const { device, index } = namedSlot(roster, params);
    const name = paramsObject(params)["host_name"];
    if (typeof name !== "string" || name.trim() === "") throw invalidParams("host_name must be a non-empty string");
    afterAnswer(() => bank.change(device.device_id, device.family, index, { host_name: name }));
    return { slot_index: index, host_name: name };
  });
  // The checks run before the answer, so a refusal changes nothing; the change and its event follow it.
  const checkedChange = (name: string, check: (slot: Slot, index: number) => string | null, run: (id: string, family: string, index: number) => void) => {
    table.set(name, ({ params, afterAnswer }) => {
      const { device, index } = namedSlot(roster, params);
      const slot = bank.slots(device.device_id, device.family)[index]!;
      const refusal = check(slot, index);
      if (refusal !== null) throw invalidParams(refusal);
      afterAnswer(() => refusedAsInvalid(() => run(device.device_id, device.family, index)));
      return { slot_index: index };
    });
  };
  checkedChange(
    "device.slots.activate",
    (s, i) => (s.state === "empty" || s.state === "pairing-in-progress" ? `slot ${i} has no host to switch to` : null),
    (id, family, i) => bank.activate(id, family, i),
  );
  checkedChange(
    "device.slots.unpair",
    (s, i) => (s.kind === "usb" ? `slot ${i} is the USB slot and holds no bond` : null),
    (id, family, i) => bank.unpair(id, family, i),
  );
  checkedChange(
    "device.slots.pair",
    (s, i) => (s.kind === "usb" ? `slot ${i} is the USB slot and pairs by cable` : s.state !== "empty" ? `slot ${i} is not empty; forget it before pairing again` : null),
    (id, family, i) => bank.pair(id, family, i),
  );
  table.set("device.forget", ({ params }) => {
    const device = namedDevice(roster, params);
    if (device.family !== "tallowmere") throw invalidParams(`${device.device_id} has no host slots`);
    return bank.forget(device);
  });
}

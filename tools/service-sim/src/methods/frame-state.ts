// What the main window's frame reads of the service besides the devices: the accessibility
// permission, devices too old to connect, devices the system refuses USB access to, the active
// keyboard and whether a device has a firmware update. Every piece is set from the control channel.
import { VersionedDocument, type Versioned } from "../documents.js";
import { invalidParams } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import { namedDevice } from "./device-params.js";
import type { DeviceRoster } from "./devices.js";

export const ACCESSIBILITY_STATUSES = ["granted", "denied", "unknown"] as const;
export type AccessibilityStatusKind = (typeof ACCESSIBILITY_STATUSES)[number];

export interface AccessibilityStatus {
  status: AccessibilityStatusKind;
  needed: boolean;
  repair_url?: string;
}

export interface OutdatedDevices {
  units: unknown[];
}

export interface UsbAccess {
  refused: unknown[];
  setup_command: string;
}

export interface ActiveKeyboard {
  chosen: string | null;
  active: string | null;
}

/** The udev rule that lets the logged-in user open the maker's USB devices. */
export const USB_SETUP_COMMAND =
  "echo 'SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"3a71\", TAG+=\"uaccess\"' | sudo tee /etc/udev/rules.d/70-quillmoor.rules && sudo udevadm control --reload-rules && sudo udevadm trigger";

export class FrameState {
  /** Linux has no per-program accessibility switch: unknown and not needed until told otherwise. */
  accessibility: AccessibilityStatus = { status: "unknown", needed: false };
  readonly outdated = new VersionedDocument<OutdatedDevices>({ units: [] });
  readonly usbAccess = new VersionedDocument<UsbAccess>({ refused: [], setup_command: USB_SETUP_COMMAND });
  readonly activeKeyboard = new VersionedDocument<ActiveKeyboard>({ chosen: null, active: null });
  private readonly updates = new Map<string, boolean>();

  constructor(private readonly service: () => Service | null) {}

  /** Merges a change into the permission state and tells every follower; answers how many heard. */
  setAccessibility(change: Partial<Omit<AccessibilityStatus, "repair_url"> & { repair_url: string | null }>): number {
    const next: AccessibilityStatus = { ...this.accessibility, ...change } as AccessibilityStatus;
    if (change.repair_url === null) delete next.repair_url;
    this.accessibility = next;
    return this.publish("system.accessibility.event", this.accessibilityAnswer());
  }

  /** The answer always names the repair address, null when there is none. */
  accessibilityAnswer(): Omit<AccessibilityStatus, "repair_url"> & { repair_url: string | null } {
    return { ...this.accessibility, repair_url: this.accessibility.repair_url ?? null };
  }

  replace<T>(doc: VersionedDocument<T>, topic: string, value: T): { document: Versioned<T>; delivered: number } {
    const document = doc.replace(value);
    return { document, delivered: this.publish(topic, document) };
  }

  setUpdateAvailable(deviceId: string, available: boolean): void {
    this.updates.set(deviceId, available);
  }

  updateAvailable(deviceId: string): boolean {
    return this.updates.get(deviceId) ?? false;
  }

  state() {
    return {
      accessibility: this.accessibilityAnswer(),
      outdated: this.outdated.get(),
      usb_access: this.usbAccess.get(),
      active_keyboard: this.activeKeyboard.get(),
      updates_available: Object.fromEntries(this.updates),
    };
  }

  private publish(topic: string, params: unknown): number {
    return this.service()?.publish(topic, params) ?? 0;
  }
}

export function registerFrameState(table: MethodTable, frame: FrameState, roster: DeviceRoster): void {
  table.set("system.accessibility.status", () => frame.accessibilityAnswer());

  const documents: Array<[string, VersionedDocument<unknown>]> = [
    ["devices.outdated", frame.outdated as VersionedDocument<unknown>],
    ["devices.usbAccess", frame.usbAccess as VersionedDocument<unknown>],
    ["devices.activeKeyboard", frame.activeKeyboard as VersionedDocument<unknown>],
  ];
  for (const [area, doc] of documents) {
    table.set(`${area}.get`, () => doc.get());
    // A follower starts from the current document.
    table.set(`${area}.subscribe`, ({ service, session, method, params, afterAnswer }) => {
      const sub = service.subscribe(session, method, params);
      afterAnswer(() => service.notify(session, sub, doc.get()));
      return { subscription_id: sub.id };
    });
  }

  table.set("devices.activeKeyboard.set", ({ params }) => {
    const device = namedDevice(roster, params);
    if (device.family !== "tallowmere") throw invalidParams(`${device.device_id} is not a Tallowmere`);
    const current = frame.activeKeyboard.get().value;
    return frame.replace(frame.activeKeyboard, "devices.activeKeyboard.event", { ...current, chosen: device.device_id }).document;
  });
}

// The keycap profile fitted on each Tallowmere: "pc", "mac" or "custom", or none before anyone
// said. A subscription gets the current value at once and every change after it.
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import type { DeviceRoster } from "./devices.js";
import { namedDevice } from "./device-params.js";

export const KEYCAP_PROFILES = ["pc", "mac", "custom"] as const;
export type KeycapProfile = (typeof KEYCAP_PROFILES)[number];

export function isKeycapProfile(value: unknown): value is KeycapProfile {
  return (KEYCAP_PROFILES as readonly unknown[]).includes(value);
}

export class KeycapProfiles {
  private readonly byDevice = new Map<string, KeycapProfile>();

  constructor(private readonly service: () => Service | null) {}

  get(deviceId: string): KeycapProfile | null {
    return this.byDevice.get(deviceId) ?? null;
  }

  store(deviceId: string, profile: KeycapProfile): void {
    this.byDevice.set(deviceId, profile);
  }

  /** Stores the profile and tells the device's followers. */
  set(deviceId: string, profile: KeycapProfile): number {
    this.store(deviceId, profile);
    return this.publish(deviceId);
  }

  publish(deviceId: string): number {
    return this.service()?.publish("device.keycaps.event", this.event(deviceId), (sub) => sub.params["device_id"] === deviceId) ?? 0;
  }

  event(deviceId: string): { value: { device_id: string; profile: KeycapProfile | null } } {
    return { value: { device_id: deviceId, profile: this.get(deviceId) } };
  }
}

export function registerKeycaps(table: MethodTable, roster: DeviceRoster, keycaps: KeycapProfiles): void {
  table.set("device.keycaps.get", ({ params }) => ({ profile: keycaps.get(namedDevice(roster, params).device_id) }));
  table.set("device.keycaps.set", ({ params, afterAnswer }) => {
    const device = namedDevice(roster, params);
    const profile = paramsObject(params)["profile"];
    if (!isKeycapProfile(profile)) throw invalidParams(`profile must be one of ${KEYCAP_PROFILES.join(", ")}`);
    keycaps.store(device.device_id, profile);
    // The answer goes first, as it does for every document the service publishes.
    afterAnswer(() => keycaps.publish(device.device_id));
    return { profile };
  });
  table.set("device.keycaps.subscribe", ({ service, session, method, params, afterAnswer }) => {
    const device = namedDevice(roster, params);
    const sub = service.subscribe(session, method, params);
    afterAnswer(() => service.notify(session, sub, keycaps.event(device.device_id)));
    return { subscription_id: sub.id };
  });
}

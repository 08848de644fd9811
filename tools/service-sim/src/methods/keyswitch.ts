// "device.keyswitch.subscribe": the raw key-switch feed of a Tallowmere, which the service holds
// its typing for while anyone listens (a closed connection takes its subscriptions with it).
// Presses are played through the control channel, by matrix position or all switches in order.
import { loadSwitchPositions, type MatrixPosition } from "../device-tables.js";
import { invalidParams } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import type { DeviceRoster } from "./devices.js";
import { namedDevice } from "./device-params.js";

export const KEYSWITCH_TOPIC = "device.keyswitch.event";

const positions = loadSwitchPositions();
/** Every switch of a Tallowmere in the order a full test presses them. */
export const ALL_SWITCHES: readonly MatrixPosition[] = [...positions.buttons, ...positions.keys];
/** The keys of the layout grid, each with its own backlight LED. */
export const KEY_POSITIONS: readonly MatrixPosition[] = positions.keys;

export function registerKeyswitch(table: MethodTable, roster: DeviceRoster): void {
  table.set("device.keyswitch.subscribe", ({ service, session, method, params }) => {
    const device = namedDevice(roster, params);
    if (device.family !== "tallowmere") throw invalidParams(`${device.device_id} has no key switches to follow`);
    return { subscription_id: service.subscribe(session, method, params).id };
  });
}

/** The devices whose typing is held because a key-switch subscription is open for them. */
export function typingSuspended(service: Service): string[] {
  const ids = new Set<string>();
  for (const session of service.openSessions()) {
    for (const sub of session.subscriptions.values()) {
      if (sub.topic === KEYSWITCH_TOPIC && typeof sub.params["device_id"] === "string") ids.add(sub.params["device_id"]);
    }
  }
  return [...ids].sort();
}

/** Closes and opens each switch in turn; answers how many events were delivered. */
export function pressSwitches(service: Service, deviceId: string, switches: readonly MatrixPosition[]): number {
  let delivered = 0;
  const admit = (sub: { params: Record<string, unknown> }) => sub.params["device_id"] === deviceId;
  for (const { row, col } of switches) {
    for (const pressed of [true, false]) delivered += service.publish(KEYSWITCH_TOPIC, { device_id: deviceId, row, col, pressed }, admit);
  }
  return delivered;
}

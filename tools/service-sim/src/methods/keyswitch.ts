// "device.keyswitch.subscribe": the raw key-switch feed of a Tallowmere, which the service holds
// its typing for while anyone listens. Presses are played through the control channel's
// POST /notify with the topic "device.keyswitch.event" and the device's id.
import { invalidParams } from "../jsonrpc.js";
import type { MethodTable } from "../service.js";
import type { DeviceRoster } from "./devices.js";
import { namedDevice } from "./device-params.js";

export function registerKeyswitch(table: MethodTable, roster: DeviceRoster): void {
  table.set("device.keyswitch.subscribe", ({ service, session, method, params }) => {
    const device = namedDevice(roster, params);
    if (device.family !== "tallowmere") throw invalidParams(`${device.device_id} has no key switches to follow`);
    return { subscription_id: service.subscribe(session, method, params).id };
  });
}

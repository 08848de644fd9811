// The device a device method names: `device_id` must be a text naming an attached device.
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { DeviceRecord, DeviceRoster } from "./devices.js";

export function namedDevice(roster: DeviceRoster, params: unknown): DeviceRecord {
  const id = paramsObject(params)["device_id"];
  if (typeof id !== "string") throw invalidParams("device_id must be a string");
  const device = roster.list().find((d) => d.device_id === id);
  if (device === undefined) throw invalidParams(`no attached device ${id}`);
  return device;
}

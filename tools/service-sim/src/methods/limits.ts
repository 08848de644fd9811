// "device.limits": what a device can hold, today the most steps one macro may have. The same
// limit for every device; the control channel changes it or takes it away.
import type { MethodTable } from "../service.js";
import type { DeviceRoster } from "./devices.js";
import { namedDevice } from "./device-params.js";

export const DEFAULT_MACRO_MAX_STEPS = 32;

export class DeviceLimits {
  /** null: the device reports no step limit */
  macroMaxSteps: number | null = DEFAULT_MACRO_MAX_STEPS;

  answer(): { limits: { macro_max_steps?: number } } {
    return { limits: this.macroMaxSteps === null ? {} : { macro_max_steps: this.macroMaxSteps } };
  }
}

export function registerLimits(table: MethodTable, roster: DeviceRoster, limits: DeviceLimits): void {
  table.set("device.limits", ({ params }) => {
    namedDevice(roster, params);
    return limits.answer();
  });
}

// The restart that makes the service read an operating-system permission again.
import { errorText } from './errors';
import { serviceHealthTimings } from './health';
import type { HostPort } from './host-port';

export const FIRMWARE_UPDATE_IN_FLIGHT_MESSAGE =
  'A firmware update is in progress. Restarting the background service would interrupt it. Try again after the update finishes.';

export class FirmwareUpdateInFlightError extends Error {
  constructor() {
    super(FIRMWARE_UPDATE_IN_FLIGHT_MESSAGE);
    this.name = 'FirmwareUpdateInFlightError';
  }
}

export interface PermissionCheckDeps {
  host: HostPort;
  firmwareUpdateInFlight(): boolean;
  accessibilityStatus(): Promise<unknown>;
  sleep?(ms: number): Promise<void>;
}

const realSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Restarts the service, waits for it to settle and answers the accessibility status it reads. */
export async function restartForPermissionCheckWith(deps: PermissionCheckDeps): Promise<unknown> {
  if (deps.firmwareUpdateInFlight()) throw new FirmwareUpdateInFlightError();
  try {
    await deps.host.invoke('restart_daemon', { firmwareUpdateInFlight: false });
  } catch (error) {
    // A browser preview has no service to restart; the status read below still answers.
    if (deps.host.isShell()) {
      const text = errorText(error);
      if (text.toLowerCase().includes('firmware update is in progress')) throw new FirmwareUpdateInFlightError();
      throw new Error(text);
    }
  }
  await (deps.sleep ?? realSleep)(serviceHealthTimings.permissionRecheckMs);
  return deps.accessibilityStatus();
}

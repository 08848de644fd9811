import { disconnectReasons, type DaemonStatus, type DeviceRecord } from './daemon-seam';

export const DEFAULT_BOOT_DETAIL = 'Starting Corvane…';
export const LOADING_SCREEN_DETAIL = 'Loading screen…';

export function bootDetail(status: DaemonStatus | null, devicesLoaded: boolean): string {
  if (!status) return 'Starting up…';
  switch (status.kind) {
    case 'connected':
      return devicesLoaded ? 'Ready' : 'Connected. Loading devices…';
    case 'incompatible-version':
      return 'Restarting the background service…';
    case 'disconnected':
      if (status.reason === disconnectReasons.updateRestart) {
        return 'Finishing update — restarting the background service…';
      }
      if (status.reason === disconnectReasons.starting || status.reason === disconnectReasons.daemonNotRunning) {
        return 'Looking for the background service…';
      }
      return 'Connecting to the background service…';
  }
}

/** A Tallowmere wins; otherwise the first device's page; nothing connected lands on home. */
export function landingPath(devices: readonly DeviceRecord[]): string {
  if (devices.some((d) => d.family === 'tallowmere')) return '/overview';
  const first = devices[0];
  if (first) return `/device-live/${encodeURIComponent(first.device_id)}`;
  return '/home';
}

// Handing a drive root or a settings page to the operating system through the host. The host
// guards both; these only pick the address for the system the web view runs on.
import { hostCall } from './shell-env';

export type HostPlatform = 'windows' | 'macos' | 'other';

export function hostPlatform(userAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): HostPlatform {
  const ua = userAgent.toLowerCase();
  if (ua.includes('windows')) return 'windows';
  if (ua.includes('mac')) return 'macos';
  return 'other';
}

export function bluetoothSettingsUrl(platform: HostPlatform = hostPlatform()): string | null {
  if (platform === 'windows') return 'ms-settings:bluetooth';
  if (platform === 'macos') return 'x-apple.systempreferences:com.apple.BluetoothSettings';
  return null;
}

export function canOpenBluetoothSettings(platform: HostPlatform = hostPlatform()): boolean {
  return bluetoothSettingsUrl(platform) !== null;
}

/** Fails with the host's refusal or error text. */
export async function openSettingsUrl(url: string): Promise<void> {
  await hostCall<unknown>('ipc_open_settings_url', { url }, null);
}

export async function openBluetoothSettings(platform: HostPlatform = hostPlatform()): Promise<void> {
  const url = bluetoothSettingsUrl(platform);
  if (url !== null) await openSettingsUrl(url);
}

/** Opens the root of a device's removable drive in the file manager. */
export async function openDrivePath(path: string): Promise<void> {
  await hostCall<unknown>('ipc_open_path', { path }, null);
}

import { afterEach, describe, expect, it } from 'vitest';
import { installBridge, type HostBridge } from '../host/bridge';
import { bluetoothSettingsUrl, canOpenBluetoothSettings, hostPlatform, openBluetoothSettings, openDrivePath, openSettingsUrl } from './host-openers';

function recordingBridge(fail: string | null = null) {
  const calls: Array<[string, unknown]> = [];
  const bridge = {
    invoke: async (command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      if (fail !== null) throw fail;
      return null;
    },
    listen: async () => () => {},
    windowLabel: 'main',
  } as unknown as HostBridge;
  installBridge(bridge);
  return calls;
}

afterEach(() => installBridge(null));

describe('host openers', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15', 'windows', 'ms-settings:bluetooth'],
    ['mozilla/5.0 (WINDOWS nt 10.0)', 'windows', 'ms-settings:bluetooth'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'macos', 'x-apple.systempreferences:com.apple.BluetoothSettings'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'other', null],
  ] as const)('%s is %s', (ua, platform, url) => {
    expect(hostPlatform(ua)).toBe(platform);
    expect(bluetoothSettingsUrl(platform)).toBe(url);
    expect(canOpenBluetoothSettings(platform)).toBe(url !== null);
  });

  it('sends the address and the drive path to the host and passes its refusal on', async () => {
    const calls = recordingBridge();
    await openSettingsUrl('ms-settings:privacy');
    await openBluetoothSettings('windows');
    await openBluetoothSettings('other');
    await openDrivePath('/media/writer/MARROWIN');
    expect(calls).toEqual([
      ['ipc_open_settings_url', { url: 'ms-settings:privacy' }],
      ['ipc_open_settings_url', { url: 'ms-settings:bluetooth' }],
      ['ipc_open_path', { path: '/media/writer/MARROWIN' }],
    ]);
    recordingBridge('refusing to open a path outside a removable volume');
    await expect(openDrivePath('/')).rejects.toBe('refusing to open a path outside a removable volume');
  });
});

// Test wiring for the device modules: a boot view with a chosen active device and a set of
// scripted API operations.
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import { BootDaemonContext, type BootDaemonView } from '../../app/daemon-seam';
import { DeviceApisContext, type DeviceApis } from './device-port';

export function bootView(activeDeviceId: string | null, connectEpoch = 1): BootDaemonView {
  return {
    status: null,
    devices: [],
    devicesLoaded: true,
    connectEpoch,
    activeDeviceId,
    tallowmereKnown: true,
    outdatedDevices: [],
    call: () => Promise.reject(new Error('not scripted')),
    onNotification: () => () => {},
  };
}

export function scriptedApis(overrides: { [A in keyof DeviceApis]?: Partial<DeviceApis[A]> } = {}): DeviceApis {
  const refuse = () => Promise.reject(new Error('not scripted'));
  return {
    devices: { limits: vi.fn(refuse), ...overrides.devices },
    keycaps: { get: vi.fn(refuse), set: vi.fn(refuse), subscribe: vi.fn(refuse), ...overrides.keycaps },
    slots: { list: vi.fn(refuse), subscribe: vi.fn(refuse), ...overrides.slots },
  };
}

export function DeviceWiring({ view, apis, children }: { view: BootDaemonView; apis: DeviceApis; children?: ReactNode }) {
  return (
    <BootDaemonContext.Provider value={view}>
      <DeviceApisContext.Provider value={apis}>{children}</DeviceApisContext.Provider>
    </BootDaemonContext.Provider>
  );
}

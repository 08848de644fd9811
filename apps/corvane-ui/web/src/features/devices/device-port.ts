// What the device modules need of the service connection: the active device, the connection
// count and the few API operations they call. Pages get the program's own; tests and previews
// put theirs in the context.
import { createContext, useContext } from 'react';
import { useBootDaemon } from '../../app/daemon-seam';
import { apis } from '../../daemon';

type Stop = () => unknown;

export interface DeviceApis {
  devices: { limits(deviceId: string): Promise<unknown> };
  keycaps: {
    get(deviceId: string): Promise<unknown>;
    set(deviceId: string, profile: string): Promise<unknown>;
    subscribe(deviceId: string, onEvent: (event: unknown) => void): Promise<Stop>;
  };
  slots: {
    list(deviceId: string): Promise<unknown>;
    subscribe(deviceId: string, onEvent: (event: unknown) => void): Promise<Stop>;
  };
}

export const DeviceApisContext = createContext<DeviceApis>(apis as unknown as DeviceApis);

export function useDeviceApis(): DeviceApis {
  return useContext(DeviceApisContext);
}

export interface ActiveDevice {
  deviceId: string | null;
  /** One more at each new connection: reads are asked again after a reconnection. */
  connectEpoch: number;
}

export function useActiveDevice(): ActiveDevice {
  const { activeDeviceId, connectEpoch } = useBootDaemon();
  return { deviceId: activeDeviceId, connectEpoch };
}

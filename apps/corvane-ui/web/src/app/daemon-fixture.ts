// A provider value for tests of components that read the service connection: every field has a
// quiet default, and every API operation not given fails as an absent service would.
import { TransportError } from '../daemon';
import type { Apis, DaemonValue } from './daemon-seam';

function absentApis(given: Record<string, Record<string, unknown>> = {}): Apis {
  const fail = () => Promise.reject(new TransportError('daemon not connected'));
  return new Proxy({} as Apis, {
    get: (_, area: string) =>
      new Proxy(given[area] ?? {}, {
        get: (ops, name: string) => (ops as Record<string, unknown>)[name] ?? fail,
      }),
  });
}

export type DaemonValuePatch = Partial<Omit<DaemonValue, 'apis'>> & { apis?: Record<string, Record<string, unknown>> };

export function daemonValue(patch: DaemonValuePatch = {}): DaemonValue {
  const { apis, ...rest } = patch;
  return {
    role: 'main',
    status: null,
    dataFreshness: 'connecting',
    connectEpoch: 0,
    devices: [],
    devicesLoaded: false,
    activeDeviceId: null,
    setActiveDeviceId: () => {},
    tallowmereKnown: null,
    declareTallowmere: async () => null,
    updatingDeviceIds: new Set(),
    recoveryError: null,
    recoveryInProgress: false,
    outdatedDevices: [],
    apis: absentApis(apis),
    call: async () => null,
    onNotification: () => () => {},
    ...rest,
  };
}

// Held keys of a device the service lists, for the pages: the page's shared device streams and
// its connection epoch, so that a new connection starts with nothing held.
import { useDaemon } from '../../app/daemon-seam';
import { sharedDeviceStream } from '../../daemon';
import type { PanelName } from './key-tables';
import { useHeldKeys, type HeldKey } from './held-keys';

export function useDeviceHeldKeys(
  deviceId: string | null | undefined,
  kind: 'tallowmere' | 'writing',
  onPanel?: (panel: PanelName, index: number) => void,
): HeldKey[] {
  const { devices, connectEpoch } = useDaemon();
  const device = deviceId ? (devices.find((d) => d.device_id === deviceId) ?? null) : null;
  return useHeldKeys(device, kind, { streams: sharedDeviceStream, epoch: connectEpoch, ...(onPanel ? { onPanel } : {}) });
}

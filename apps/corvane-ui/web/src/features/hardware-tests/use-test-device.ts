// The Tallowmere a hardware test works on, and whether the service reaches it now.
import { useDaemon } from '../../app/daemon-seam';
import { isConnected } from '../device-live/device-live-texts';
import { troubleshootingDevice } from '../diagnostics/troubleshooting-page';

export function useTestDevice() {
  const { devices, activeDeviceId, apis } = useDaemon();
  const device = troubleshootingDevice(devices, activeDeviceId);
  return { device, deviceId: device?.device_id ?? null, connected: device !== null && isConnected(device), apis };
}

// The developer page's device picker: shown only when more than one device is attached, one
// button per device, the active one filled.
import { Button } from '../../kit';
import type { DeviceRecord } from '../../app/daemon-seam';

export function DevicePicker({ devices, activeDeviceId, onSelect }: { devices: readonly DeviceRecord[]; activeDeviceId: string | null; onSelect: (deviceId: string) => void }) {
  if (devices.length < 2) return null;
  return (
    <div className="developer-devices" role="group" aria-label="Device">
      {devices.map((d) => {
        const active = d.device_id === activeDeviceId;
        return (
          <Button key={d.device_id} variant={active ? 'filled' : 'outlined'} aria-pressed={active} onClick={() => onSelect(d.device_id)}>
            {d.display_name ?? d.device_id}
          </Button>
        );
      })}
    </div>
  );
}

// Which attached device the bench measures, and how it is named on the page.
import type { DeviceRecord } from '../../app/daemon-seam';
import { familyInfo } from '../../app/families';

export function chooseDeviceUnderTest(devices: readonly DeviceRecord[], keptId: string | null): DeviceRecord | null {
  return (
    devices.find((d) => d.device_id === keptId) ??
    devices.find((d) => d.family === 'tallowmere') ??
    devices.find((d) => !!d.serial) ??
    devices[0] ??
    null
  );
}

const TRANSPORT_NAMES: Readonly<Record<string, string>> = { usb: 'USB', ble: 'BLE', sendrel: 'Cloud' };

export function transportsText(device: DeviceRecord): string {
  const kinds = device.transports?.map((t) => t.kind) ?? (device.transport ? [device.transport] : []);
  return kinds.map((k) => TRANSPORT_NAMES[k] ?? k).join(' · ');
}

// The Tallowmere has no row in the family table, so it goes by its own name like every device
// of a family without a label.
export function familyLabel(device: DeviceRecord): string {
  return familyInfo(device.family)?.label || device.display_name || (device.family === 'tallowmere' ? 'Tallowmere' : device.family);
}

/** The picker's option for one of several devices. */
export function deviceOptionText(device: DeviceRecord): string {
  let text = familyLabel(device);
  if (device.serial) text += ` · ${device.serial}`;
  const transports = transportsText(device);
  if (transports) text += ` (${transports})`;
  return text;
}

/** The line shown for the only attached device. */
export function deviceLine(device: DeviceRecord): string {
  let text = familyLabel(device);
  if (device.firmware_version) text += ` · firmware ${device.firmware_version}`;
  if (device.serial) text += ` · ${device.serial}`;
  const transports = transportsText(device);
  if (transports) text += ` · ${transports}`;
  return text;
}

export const NO_DEVICE_TEXT = 'No device connected. Monitor works as a standalone meter.';

// How the pages name the link a device is on.

export interface TransportRecord {
  transport?: string | null;
  ble_slot?: number | null;
}

/** "USB"; "BLE slot " + the slot counted from 1, or "Bluetooth" without a slot; "Sendrel" for the cloud. */
export function transportLabel({ transport, ble_slot }: TransportRecord): string {
  if (transport === 'usb') return 'USB';
  if (transport === 'ble') return typeof ble_slot === 'number' && Number.isInteger(ble_slot) && ble_slot >= 0 ? `BLE slot ${ble_slot + 1}` : 'Bluetooth';
  return 'Sendrel';
}

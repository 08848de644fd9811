// How the pages name the link a device is on: one link with its Bluetooth slot, or the kinds of
// all its links by name.

export interface TransportRecord {
  transport?: string | null;
  ble_slot?: number | null;
}

// The cloud's transport is "sendrel" on both sides.
const TRANSPORT_NAMES: Readonly<Record<string, string>> = { usb: 'USB', ble: 'Bluetooth', bluetooth: 'Bluetooth', sendrel: 'Sendrel' };

/** "USB"; "BLE slot " + the slot counted from 1, or "Bluetooth" without a slot; "Sendrel" for the cloud. */
export function transportLabel({ transport, ble_slot }: TransportRecord): string {
  if (transport === 'usb') return 'USB';
  if (transport === 'ble') return typeof ble_slot === 'number' && Number.isInteger(ble_slot) && ble_slot >= 0 ? `BLE slot ${ble_slot + 1}` : 'Bluetooth';
  return 'Sendrel';
}

/** The names of transport kinds ("USB", "Bluetooth", "Sendrel"), each once, in order; unknown kinds are left out. */
export function transportNames(kinds: readonly string[]): string[] {
  return [...new Set(kinds.flatMap((kind) => (Object.hasOwn(TRANSPORT_NAMES, kind) ? [TRANSPORT_NAMES[kind]!] : [])))];
}

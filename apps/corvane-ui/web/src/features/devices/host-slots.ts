// The operating-system profiles a host slot can carry and the key that selects each slot with
// Function: one table for every page that names them (setup, connections).

export const OS_PROFILES: readonly { value: string; label: string }[] = [
  { value: 'macos', label: 'macOS' },
  { value: 'windows', label: 'Windows' },
  { value: 'linux', label: 'Linux' },
  { value: 'ios', label: 'iOS' },
  { value: 'android', label: 'Android' },
  { value: 'unset', label: 'Unset' },
];

export function osProfileLabel(value: string): string {
  return OS_PROFILES.find((p) => p.value === value)?.label ?? value;
}

export interface SlotKey {
  bottom: string;
  top: string;
}

const SLOT_KEYS: readonly SlotKey[] = [
  { bottom: '`', top: '~' },
  { bottom: '1', top: '!' },
  { bottom: '2', top: '@' },
  { bottom: '3', top: '#' },
];

/** The key pressed with Function for a slot; an index the keyboard should not have shows as itself. */
export function slotKey(index: number): SlotKey {
  return SLOT_KEYS[index] ?? { bottom: String(index), top: '' };
}

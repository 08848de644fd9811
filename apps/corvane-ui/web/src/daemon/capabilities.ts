// What a device can do, as the service's device record says it. Newer services list capability
// names; older ones only the firmware's own flags, spelt with "_" and with one flag of its own
// for state pushes.

export interface CapabilityRecord {
  capability_names?: readonly string[] | null;
  firmware_capabilities?: readonly string[] | null;
  capabilities?: readonly string[] | null;
}

export function hasCapability(record: CapabilityRecord, name: string): boolean {
  if (Array.isArray(record.capability_names)) return record.capability_names.includes(name);
  const flags = Array.isArray(record.firmware_capabilities) ? record.firmware_capabilities : [];
  if (name === 'device-state') return false;
  if (flags.includes(name.replace(/-/g, '_'))) return true;
  return name === 'state-push' && flags.includes('device_state');
}

/** The record's own `capabilities` list ("usb-drive-switch", "stats", "draft-replace", "custom-keymaps"). */
export function listsCapability(record: CapabilityRecord, name: string): boolean {
  return Array.isArray(record.capabilities) && record.capabilities.includes(name);
}

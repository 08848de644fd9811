import { describe, expect, it } from 'vitest';
import { hasCapability, listsCapability, type CapabilityRecord } from './capabilities';

describe('device capabilities', () => {
  it.each<[string, CapabilityRecord, string, boolean]>([
    ['a listed name', { capability_names: ['matrix-subscribe'] }, 'matrix-subscribe', true],
    ['a name the list lacks, whatever the firmware says', { capability_names: [], firmware_capabilities: ['matrix_subscribe'] }, 'matrix-subscribe', false],
    ['a firmware flag spelt with "_"', { firmware_capabilities: ['matrix_subscribe'] }, 'matrix-subscribe', true],
    ['state pushes through the device-state flag', { firmware_capabilities: ['device_state'] }, 'state-push', true],
    ['state pushes through their own flag', { firmware_capabilities: ['state_push'] }, 'state-push', true],
    ['device-state, never from firmware flags', { firmware_capabilities: ['device_state'] }, 'device-state', false],
    ['device-state from the name list', { capability_names: ['device-state'] }, 'device-state', true],
    ['nothing known', {}, 'keycode-stream', false],
  ])('%s', (_name, record, capability, expected) => {
    expect(hasCapability(record, capability)).toBe(expected);
  });

  it('reads the record’s own capability list directly', () => {
    const record = { capabilities: ['stats', 'usb-drive-switch'], capability_names: ['custom-keymaps'] };
    expect([listsCapability(record, 'stats'), listsCapability(record, 'custom-keymaps'), listsCapability({}, 'stats')]).toEqual([true, false, false]);
  });
});

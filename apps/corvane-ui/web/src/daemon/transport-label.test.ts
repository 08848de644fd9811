import { describe, expect, test } from 'vitest';
import { transportLabel, transportNames } from './transport-label';

describe('transport names', () => {
  test.each([
    [{ transport: 'usb', ble_slot: 1 }, 'USB'],
    [{ transport: 'ble', ble_slot: 0 }, 'BLE slot 1'],
    [{ transport: 'ble', ble_slot: -1 }, 'Bluetooth'],
    [{ transport: 'ble', ble_slot: 1.5 }, 'Bluetooth'],
    [{ transport: 'sendrel' }, 'Sendrel'],
  ])('one link %j reads %j', (record, label) => expect(transportLabel(record)).toBe(label));

  test('kinds read once each in order, unknown ones left out', () => {
    expect(transportNames(['sendrel', 'usb', 'ble', 'bluetooth', 'usb', 'constructor', 'serial'])).toEqual(['Sendrel', 'USB', 'Bluetooth']);
    expect(transportNames([])).toEqual([]);
  });
});

// A slot as the keyboard reports it, empty unless told otherwise: the tests' fixture.
import type { Slot } from './slot-view';

export const slot = (slot_index: number, fields: Partial<Slot> = {}): Slot => ({
  slot_index,
  kind: slot_index === 0 ? 'usb' : 'ble',
  state: 'empty',
  active: false,
  likely_forgotten: false,
  host_name: null,
  os_profile: 'unset',
  signal_dbm: null,
  last_seen_ms: null,
  peer_addr: null,
  ...fields,
});

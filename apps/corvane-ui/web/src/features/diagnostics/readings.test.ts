import { describe, expect, test } from 'vitest';
import type { Slot } from '../connections/slot-view';
import {
  bluetoothFooter,
  classifyBattery,
  classifySignal,
  connectionPill,
  fieldReadouts,
  fieldStatus,
  gaugeFill,
  slotRow,
  usbPdReadout,
  type BatteryInput,
} from './readings';

describe('battery', () => {
  test.each<[string, BatteryInput | null, boolean, string, string, string]>([
    ['no device', null, false, 'unknown', 'Offline', 'Connect a Tallowmere over USB or Bluetooth to see its battery.'],
    ['nothing reported', { percent: null, voltage_mv: null }, true, 'unknown', 'Unknown', 'This device doesn’t report battery state.'],
    ['over-voltage wins over charging', { percent: 80, voltage_mv: 4500, charging: true }, true, 'warn', 'Check the pack', 'Cell voltage reads 4.50 V, outside the pack’s normal 3.0–4.4 V range.'],
    ['under-voltage', { percent: 40, voltage_mv: 2899 }, true, 'warn', 'Check the pack', 'Cell voltage reads 2.90 V, outside the pack’s normal 3.0–4.4 V range.'],
    ['a missing voltage is no low voltage', { percent: 50, voltage_mv: null, charging: false }, true, 'ok', 'Healthy', '50% remaining on battery.'],
    ['charging', { percent: 62, voltage_mv: 4100, charging: true }, true, 'ok', 'Charging', 'Currently at 62% and charging.'],
    ['charging without a percent', { percent: null, voltage_mv: 4100, charging: true }, true, 'ok', 'Charging', 'Charging.'],
    ['voltage but no percent', { percent: null, voltage_mv: 3800 }, true, 'unknown', 'Battery state unavailable', 'Couldn’t read the charge level. Reconnect or try again.'],
    ['9 %', { percent: 9, voltage_mv: 3500, charging: false }, true, 'fail', 'Critical', '9% remaining. Charge to avoid shutdown.'],
    ['15 %', { percent: 15, voltage_mv: 3600, charging: false }, true, 'warn', 'Low — charge soon', '15% remaining.'],
    ['20 %, charging unknown', { percent: 20 }, true, 'ok', 'Healthy', '20% remaining.'],
  ])('%s', (_name, battery, hasDevice, tone, headline, note) => {
    const r = classifyBattery(battery, hasDevice);
    expect([r.tone, r.headline, r.note]).toEqual([tone, headline, note]);
  });

  test.each([
    [null, 0],
    [0, 5],
    [3, 5],
    [64, 64],
    [130, 100],
  ])('gauge fill for %s %% is %s', (percent, fill) => expect(gaugeFill(percent)).toBe(fill));
});

describe('signal', () => {
  test.each([
    [null, 0, 'unknown', '—'],
    [-55, 4, 'ok', 'Excellent'],
    [-56, 3, 'ok', 'Good'],
    [-65, 3, 'ok', 'Good'],
    [-75, 2, 'warn', 'Fair'],
    [-85, 1, 'warn', 'Weak'],
    [-86, 0, 'fail', 'Poor'],
  ])('%s dBm', (dbm, bars, tone, label) => {
    const s = classifySignal(dbm);
    expect([s.bars, s.tone, s.label]).toEqual([bars, tone, label]);
  });
});

describe('USB-PD', () => {
  test.each<[string, Record<string, unknown> | null, unknown]>([
    ['no answer', null, null],
    [
      'a contract',
      { contract_exists: true, pdo_voltage_mv: 9000, pdo_max_current_ma: 3000, operating_current_ma: 1250 },
      { label: 'USB-PD NEGOTIATED', value: '9 V · 3.0 A', detail: '27 W · requested 1.25 A', note: 'Negotiated PD contract, read from the sink controller’s registers.' },
    ],
    [
      'values clamped, non-numbers as 0',
      { contract_exists: true, pdo_voltage_mv: 99_000, pdo_max_current_ma: 9000, operating_current_ma: 'lots' },
      { label: 'USB-PD NEGOTIATED', value: '48 V · 5.0 A', detail: '240 W · requested 0.00 A', note: 'Negotiated PD contract, read from the sink controller’s registers.' },
    ],
    [
      'bus power',
      { contract_exists: false, vbus_mv: 5080, connected: true },
      { label: 'BUS POWER', value: '5.1 V · no PD contract', detail: 'VBUS 5.1 V', note: 'Running on default bus voltage — no PD contract (e.g. a hub passing 5 V). Read live from the sink-controller registers.' },
    ],
    [
      'not on USB',
      { contract_exists: false, vbus_mv: -20, connected: false },
      { label: 'BUS POWER', value: '0.0 V · no PD contract', detail: 'not connected', note: 'USB-PD status reads from the device when connected over USB.' },
    ],
  ])('%s', (_name, status, expected) => expect(usbPdReadout(status)).toEqual(expected));
});

const slot = (patch: Partial<Slot>): Slot => ({
  slot_index: 1,
  kind: 'ble',
  state: 'connected',
  active: false,
  likely_forgotten: false,
  host_name: null,
  os_profile: 'unset',
  signal_dbm: null,
  last_seen_ms: null,
  peer_addr: null,
  ...patch,
});
const usb = slot({ slot_index: 0, kind: 'usb', host_name: 'Studio Mac' });

describe('connection card', () => {
  test.each<[string, Slot[], string, string]>([
    ['nothing connected', [slot({ state: 'paired-but-not-connected' })], 'unknown', 'Offline'],
    ['USB only', [usb], 'ok', 'Wired'],
    ['Bluetooth without a signal', [usb, slot({})], 'ok', 'Connected'],
    ['the worst signal counts', [slot({ signal_dbm: -50 }), slot({ slot_index: 2, signal_dbm: -80 })], 'warn', 'Fair'],
    ['a poor link', [slot({ signal_dbm: -90 })], 'fail', 'Weak link'],
    ['strong', [slot({ signal_dbm: -60 })], 'ok', 'Strong'],
  ])('pill: %s', (_name, slots, tone, text) => expect(connectionPill(slots)).toEqual({ tone, text }));

  test.each<[string, Slot, string, string, unknown]>([
    ['wired', usb, 'Studio Mac', 'USB-C · wired', { kind: 'stable' }],
    ['paired, last signal', slot({ state: 'paired-but-not-connected', signal_dbm: -70 }), 'BLE slot 1', 'Paired · not connected · last -70 dBm', { kind: 'text', text: 'Paired · not connected' }],
    ['weak, with advice and mode', slot({ slot_index: 3, host_name: 'iPad', signal_dbm: -80, bonding_mode: 'just-works' }), 'iPad', '-80 dBm · Just Works — Move the Tallowmere closer to this computer.', { kind: 'bars', signal: classifySignal(-80) }],
    ['no signal', slot({}), 'BLE slot 1', 'signal not reported', { kind: 'text', text: 'Connected' }],
  ])('row: %s', (_name, s, title, detail, trailing) => {
    const row = slotRow(s);
    expect([row.title, row.detail, row.trailing]).toEqual([title, detail, trailing]);
  });

  test('the Bluetooth footer only with a Bluetooth slot; the hint only when one is not connected', () => {
    expect(bluetoothFooter([usb], null)).toBeNull();
    expect(bluetoothFooter([usb, slot({})], { advertising: 'fast', tx_power_dbm: 4, address: 'F4:12', address_type: 'public' })).toEqual({
      hint: false,
      radio: 'advertising (fast) · TX power 4 dBm · keyboard address F4:12 (public)',
    });
    expect(bluetoothFooter([slot({ state: 'paired-but-not-connected' })], null)).toEqual({
      hint: true,
      radio: 'BLE signal strength and radio details (advertising, TX power, address) aren’t reported by the firmware yet.',
    });
  });
});

describe('field diagnostics', () => {
  const healthy = {
    reset_reason: 0,
    uptime_seconds: 3725,
    dropped_frames: 0,
    motor_resets: 0,
    timer_commands_dropped: 0,
    motor_consecutive_misses: 0,
    motor_last_pong_seconds: 3720,
    drum_estops: 0,
    boot_state: 1,
  };
  const view = (diag: Record<string, unknown>) => Object.fromEntries(fieldReadouts(diag).map((r) => [r.label, `${r.value} [${r.tone}]`]));

  test('a healthy unit', () => {
    expect(view(healthy)).toEqual({
      'Reset reason': 'Power-on / brown-out [ok]',
      Uptime: '1h 2m [ok]',
      'Dropped frames': '0 [ok]',
      'Motor resets': '0 [ok]',
      'Bounce suppressed': '0 [ok]',
      'Timer cmds dropped': '0 [ok]',
      'Motor link': 'OK · reply 5s ago [ok]',
      'Drum E-STOPs': 'None [ok]',
      'Boot state': 'Confirmed image [ok]',
    });
    expect(fieldStatus(fieldReadouts(healthy))).toEqual({ tone: 'ok', text: 'Healthy' });
    expect(fieldStatus(null)).toEqual({ tone: 'unknown', text: 'Offline' });
  });

  test.each<[string, Record<string, unknown>, string, string, string]>([
    ['reset bits', { reset_reason: 2 | 8 | 65536 }, 'Reset reason', 'watchdog, CPU lockup, wake from off [ok]', 'Healthy'],
    ['unknown reset bits', { reset_reason: 0x40 }, 'Reset reason', '0x40 [ok]', 'Healthy'],
    ['one missed reply', { motor_consecutive_misses: 1 }, 'Motor link', '1 missed reply [warn]', 'Check'],
    ['three missed replies', { motor_consecutive_misses: 3 }, 'Motor link', '3 missed replies [warn]', 'Check'],
    ['no reply yet', { motor_last_pong_seconds: 0 }, 'Motor link', 'No reply yet [unknown]', 'Not confirmed'],
    ['a reply from the future', { motor_last_pong_seconds: 4000 }, 'Motor link', 'Unknown [unknown]', 'Not confirmed'],
    ['a stale reply', { motor_last_pong_seconds: 3700 }, 'Motor link', 'No reply for 25s [unknown]', 'Not confirmed'],
    ['E-STOPs with a hard reset', { drum_estops: 4, escape_press_halts: 2, estop_last_reason: 2 }, 'Drum E-STOPs', '4 · 2 via Escape · hard reset: motor silent after halt [warn]', 'Check'],
    ['E-STOPs by Escape only', { drum_estops: 2, escape_press_halts: 2, estop_last_reason: 0 }, 'Drum E-STOPs', '2 · 2 via Escape [ok]', 'Healthy'],
    ['rolled back', { boot_state: 3 }, 'Boot state', 'Rolled back [warn]', 'Check'],
    ['dropped frames', { dropped_frames: 7 }, 'Dropped frames', '7 [warn]', 'Check'],
  ])('%s', (_name, patch, label, shown, status) => {
    const diag = { ...healthy, ...patch };
    expect(view(diag)[label]).toBe(shown);
    expect(fieldStatus(fieldReadouts(diag)).text).toBe(status);
  });
});

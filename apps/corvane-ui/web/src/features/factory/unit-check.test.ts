import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FactorySettings } from './station-settings';
import { canStart, checkUnit, unitDevices, watchSerial, type CheckRow, type UnitCheck, type UnitCheckCalls, type UnitDevice, type VerifyResult } from './unit-check';

const settings: FactorySettings = {
  expectedFirmware: '0.1.34',
  expectedGitSha: 'a1b2c3d4e5',
  pdRequiredMv: 15000,
  batteryMinPercent: 40,
  rssiMinDbm: -70,
  wordometerTestJogs: [],
  timerTestJogs: [],
  exportDir: null,
  benchWaivePd: false,
};

const unit: UnitDevice = {
  device_id: 'dev-1',
  serial: 'tm2601a7',
  ble_mac: 'C4:1A:07:9E:00:2B',
  nrf_device_id: '0123456789ABCDEF',
  transport: 'ble',
  firmware_version: '0.1.34',
  motor_firmware_version: '0.1.34',
  battery: { percent: 80 },
};

const verified: VerifyResult = {
  present: true,
  firmwareVersion: '0.1.34',
  buildInfo: { major: 0, minor: 1, patch: 34, channel: 'stable', git_short_hash: 'a1b2c3d4', signed: true },
  expected: { version: '0.1.34', channel: 'stable', gitSha: 'a1b2c3d4e5' },
  matches: true,
  mismatches: [],
  pdGate: { status: 'pass', detail: '15.0 V contract' },
};

function calls(over: Partial<UnitCheckCalls> = {}, device: Partial<UnitDevice> = {}): UnitCheckCalls {
  return {
    listDevices: async () => [{ device_id: 'other', serial: 'TM9999999' }, { ...unit, ...device }],
    radioStatus: async () => ({ status: { slots: [{ connected: true, rssi_dbm: -80 }, { connected: true, rssi_dbm: -52 }, { connected: false, rssi_dbm: -10 }] } }),
    diag: async () => ({ diag: { reset_reason: 0, uptime_seconds: 300, motor_last_pong_seconds: 298, motor_consecutive_misses: 0, motor_resets: 0 } }),
    verify: async () => verified,
    ...over,
  };
}

const rowOf = async (label: string, c: UnitCheckCalls, s: FactorySettings = settings) => {
  const check = await checkUnit(' TM2601A7 ', c, s);
  return check.rows.find((row) => row.label === label);
};

const fail = (message: string) => async () => {
  throw new Error(message);
};

describe('unit check rows', () => {
  it('a healthy unit passes every row in order', async () => {
    const check = await checkUnit('tm2601a7', calls(), settings);
    expect(check.rows.map((row) => [row.label, row.state, row.detail])).toEqual([
      ['Programmed serial', 'on', 'tm2601a7 = scan'],
      ['BLE MAC', 'on', 'C4:1A:07:9E:00:2B'],
      ['nRF device ID', 'on', '0123456789ABCDEF'],
      ['USB-PD negotiation', 'on', '15.0 V contract'],
      ['Firmware build', 'on', 'primary 0.1.34 stable a1b2c3d4 signed · motor 0.1.34'],
      ['Battery level', 'on', '80% (≥40%)'],
      ['RSSI', 'on', '-52 dBm (≥-70)'],
      ['Internal self-test', 'on', 'motor link alive (pong 2 s ago)'],
    ]);
    expect(canStart('tm2601a7', check)).toBe(true);
  });

  it.each([
    ['no unit', calls({ listDevices: async () => [] }), 'Programmed serial', 'fail', 'no attached unit reports this serial'],
    ['list fails', calls({ listDevices: fail('link down') }), 'Programmed serial', 'fail', 'devices.list failed: link down'],
    ['lower-case MAC', calls({}, { ble_mac: 'c4:1a:07:9e:00:2b' }), 'BLE MAC', 'fail', 'c4:1a:07:9e:00:2b'],
    ['no nRF id', calls({}, { nrf_device_id: null }), 'nRF device ID', 'fail', 'not reported (needs hardware_id firmware)'],
    ['PD skipped', calls({ verify: async () => ({ ...verified, pdGate: { status: 'skip', detail: 'waived' } }) }), 'USB-PD negotiation', 'info', 'waived'],
    ['no PD gate', calls({ verify: async () => ({ ...verified, pdGate: null }) }), 'USB-PD negotiation', 'fail', 'unreadable: the service returned no USB-PD gate for this unit'],
    ['verify fails', calls({ verify: fail('timeout') }), 'USB-PD negotiation', 'fail', 'unreadable: timeout'],
    ['verify fails (firmware)', calls({ verify: fail('timeout') }), 'Firmware build', 'fail', 'verify failed: timeout'],
    [
      'mismatch and old motor',
      calls(
        { verify: async () => ({ ...verified, buildInfo: { ...verified.buildInfo!, git_short_hash: null, signed: false }, matches: false, mismatches: ['hash', 'unsigned'] }) },
        { motor_firmware_version: '0.1.30' },
      ),
      'Firmware build',
      'fail',
      'primary 0.1.34 stable unknown UNSIGNED · motor 0.1.30 (need 0.1.34) — hash; unsigned',
    ],
    [
      'motor version differs alone',
      calls({}, { motor_firmware_version: '0.1.33' }),
      'Firmware build',
      'fail',
      'primary 0.1.34 stable a1b2c3d4 signed · motor 0.1.33 (need 0.1.34)',
    ],
    ['BuildInfo unreadable', calls({ verify: async () => ({ ...verified, buildInfo: null }) }), 'Firmware build', 'on', 'primary 0.1.34 (BuildInfo unreadable) · motor 0.1.34'],
    ['battery unknown', calls({}, { battery: null }), 'Battery level', 'fail', 'unreadable'],
    ['battery low', calls({}, { battery: { percent: 39 } }), 'Battery level', 'fail', '39% (≥40%)'],
    [
      'BLE without RSSI',
      calls({ radioStatus: async () => ({ status: { slots: [{ connected: true, rssi_dbm: null }, { connected: false, rssi_dbm: -40 }] } }) }),
      'RSSI',
      'fail',
      'radio status read, but no connected slot reported an RSSI',
    ],
    ['radio fails', calls({ radioStatus: fail('busy') }), 'RSSI', 'fail', 'unreadable: busy'],
    ['USB unit', calls({ radioStatus: fail('never asked') }, { transport: 'usb' }), 'RSSI', 'info', 'USB — n/a'],
    [
      'booting',
      calls({ diag: async () => ({ diag: { uptime_seconds: 12, motor_last_pong_seconds: 0 } }) }),
      'Internal self-test',
      'fail',
      'no motor pong yet (uptime 12 s — still booting?)',
    ],
    [
      'never ponged, watchdog',
      calls({ diag: async () => ({ diag: { uptime_seconds: 40, motor_last_pong_seconds: 0, reset_reason: 3 } }) }),
      'Internal self-test',
      'fail',
      'motor never ponged (uptime 40 s); last reset was a watchdog — power-cycle the keyboard to clear',
    ],
    [
      'stale with misses and wedge resets',
      calls({ diag: async () => ({ diag: { uptime_seconds: 100, motor_last_pong_seconds: 80, motor_consecutive_misses: 2, motor_resets: 1 } }) }),
      'Internal self-test',
      'fail',
      'motor link stale — last pong 20 s ago; 2 active motor miss(es) · 1 wedge-recovery reset(s) since power-on (recorded, not gated)',
    ],
    [
      'alive with wedge resets',
      calls({ diag: async () => ({ diag: { uptime_seconds: 100, motor_last_pong_seconds: 85, motor_resets: 3 } }) }),
      'Internal self-test',
      'on',
      'motor link alive (pong 15 s ago) · 3 wedge-recovery reset(s) since power-on (recorded, not gated)',
    ],
    ['no diagnostics', calls({ diag: async () => ({}) }), 'Internal self-test', 'fail', 'unreadable: device returned no diagnostics'],
    ['empty diag answer', calls({ diag: async () => null }), 'Internal self-test', 'fail', 'unreadable: no data returned'],
  ])('%s', async (_name, c, label, state, detail) => {
    expect(await rowOf(label, c)).toMatchObject({ state, detail });
  });

  it.each([
    [{ expectedFirmware: null }, 'expected version not set (Factory Settings)'],
    [{ expectedGitSha: null }, 'expected git SHA not set (Factory Settings) — BuildInfo hash cannot be verified'],
  ])('firmware row without %j', async (missing, detail) => {
    expect(await rowOf('Firmware build', calls(), { ...settings, ...missing })).toMatchObject({ state: 'fail', detail });
  });

  it('an unmatched serial ends the check at its first row', async () => {
    const check = await checkUnit('TM0000000', calls(), settings);
    expect(check.rows).toHaveLength(1);
    expect(canStart('TM0000000', check)).toBe(false);
  });
});

describe('the device list answer', () => {
  const unit: UnitDevice = { device_id: 'kb-1', serial: 'BV25010001' };
  it.each([
    ['bare', [unit], [unit]],
    ['under devices', { devices: [unit] }, [unit]],
    ['without a list', { devices: null }, []],
    ['empty', null, []],
  ])('%s', (_, answer, expected) => {
    expect(unitDevices(answer)).toEqual(expected);
  });
});

describe('starting', () => {
  const row = (state: CheckRow['state']): CheckRow => ({ id: 'serial', label: 'Programmed serial', state, detail: '' });
  const passed: UnitCheck = { serial: 'TM2601A7', unit, rows: [row('on')] };
  it.each([
    ['no finished check yet', 'TM2601A7', null, false],
    ['a check of another serial', 'TM2601A70', passed, false],
    ['seven characters', 'TM2601A', { ...passed, serial: 'TM2601A' }, false],
    ['a check with a failing row', 'tm2601a7', { ...passed, rows: [row('fail')] }, false],
    ['info rows do not block', 'tm2601a7 ', { ...passed, rows: [row('info')] }, true],
  ])('%s', (_name, serial, check, allowed) => {
    expect(canStart(serial, check)).toBe(allowed);
  });
});

describe('watching the serial', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('seven characters start nothing; the eighth checks 350 ms later, then every 2000 ms', async () => {
    const check = vi.fn(async (serial: string): Promise<UnitCheck> => ({ serial, unit: null, rows: [] }));
    const seen: UnitCheck[] = [];
    watchSerial('TM2601A', check, (c) => seen.push(c))();
    const stop = watchSerial('TM2601A7', check, (c) => seen.push(c));
    await vi.advanceTimersByTimeAsync(349);
    expect(check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1999);
    expect(check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(check).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(check).toHaveBeenCalledTimes(2);
    expect(seen.map((c) => c.serial)).toEqual(['TM2601A7', 'TM2601A7']);
  });

  it('an answer arriving after the serial changed is dropped', async () => {
    let answer: (c: UnitCheck) => void = () => {};
    const seen: UnitCheck[] = [];
    const stop = watchSerial('TM2601A7', () => new Promise((resolve) => (answer = resolve)), (c) => seen.push(c));
    await vi.advanceTimersByTimeAsync(350);
    stop();
    answer({ serial: 'TM2601A7', unit, rows: [] });
    await vi.advanceTimersByTimeAsync(5000);
    expect(seen).toEqual([]);
  });
});

// The unit check of the scan page: from the attached devices and the unit's radio, diagnostics and
// verify answers, the rows the operator reads before a run may start.
import type { FactorySettings } from './station-settings';
import { errorText } from '../../daemon/errors';

export type RowState = 'on' | 'fail' | 'info';

export interface CheckRow {
  id: string;
  label: string;
  state: RowState;
  detail: string;
}

/** One answer of the check: what came back, or why it did not. */
export type Answer<T> = { ok: true; value: T } | { ok: false; error: string };

export interface UnitDevice {
  device_id: string;
  serial?: string | null;
  ble_mac?: string | null;
  nrf_device_id?: string | null;
  transport?: string;
  firmware_version?: string | null;
  motor_firmware_version?: string | null;
  battery?: { percent?: number | null } | null;
  motor_busy?: boolean;
}

/** The devices of a `devices.list` answer, whether it came bare or under `devices`. */
export function unitDevices(answer: unknown): UnitDevice[] {
  const list = Array.isArray(answer) ? answer : (answer as { devices?: unknown } | null)?.devices;
  return Array.isArray(list) ? (list as UnitDevice[]) : [];
}

export interface RadioStatus {
  status?: { slots?: { connected?: boolean; rssi_dbm?: number | null }[] } | null;
}

export interface Diagnostics {
  reset_reason?: number;
  uptime_seconds?: number;
  motor_last_pong_seconds?: number;
  motor_consecutive_misses?: number;
  motor_resets?: number;
}

export interface VerifyResult {
  present: boolean;
  firmwareVersion: string | null;
  buildInfo: {
    major: number;
    minor: number;
    patch: number;
    channel: string;
    git_short_hash: string | null;
    signed: boolean;
  } | null;
  expected: { version: string; channel: string; gitSha: string } | null;
  matches: boolean;
  mismatches: string[];
  pdGate: { status: string; detail: string | null } | null;
}

export const NOT_REPORTED = 'not reported (needs hardware_id firmware)';
const MAC_PATTERN = /^[0-9A-F]{2}(:[0-9A-F]{2}){5}$/;
const NRF_PATTERN = /^[0-9A-F]{16}$/;
const PONG_FRESH_S = 15;
const WATCHDOG_BIT = 2;
const NO_RSSI = -1000;

export const serialCounts = (serial: string): boolean => serial.trim().length >= 8;

export function matchUnit(serial: string, devices: Answer<UnitDevice[]>): { unit: UnitDevice | null; row: CheckRow } {
  const label = 'Programmed serial';
  if (!devices.ok) return { unit: null, row: { id: 'serial', label, state: 'fail', detail: `devices.list failed: ${devices.error}` } };
  const scan = serial.trim().toUpperCase();
  const unit = devices.value.find((device) => (device.serial ?? '').toUpperCase() === scan) ?? null;
  if (!unit) return { unit: null, row: { id: 'serial', label, state: 'fail', detail: 'no attached unit reports this serial' } };
  return { unit, row: { id: 'serial', label, state: 'on', detail: `${unit.serial} = scan` } };
}

function patternRow(id: string, label: string, value: string | null | undefined, pattern: RegExp): CheckRow {
  const reported = value ?? '';
  return { id, label, state: pattern.test(reported) ? 'on' : 'fail', detail: reported === '' ? NOT_REPORTED : reported };
}

export const isBluetooth = (unit: UnitDevice): boolean => unit.transport === 'ble';

function pdRow(verify: Answer<VerifyResult>): CheckRow {
  const row = { id: 'pd', label: 'USB-PD negotiation' };
  if (!verify.ok) return { ...row, state: 'fail', detail: `unreadable: ${verify.error}` };
  const gate = verify.value.pdGate;
  if (!gate) return { ...row, state: 'fail', detail: 'unreadable: the service returned no USB-PD gate for this unit' };
  const state: RowState = gate.status === 'pass' ? 'on' : gate.status === 'skip' ? 'info' : 'fail';
  return { ...row, state, detail: gate.detail ?? '' };
}

function firmwareRow(unit: UnitDevice, verify: Answer<VerifyResult>, settings: FactorySettings): CheckRow {
  const row = { id: 'firmware', label: 'Firmware build' };
  const expected = settings.expectedFirmware;
  if (!expected) return { ...row, state: 'fail', detail: 'expected version not set (Factory Settings)' };
  if (!settings.expectedGitSha) {
    return { ...row, state: 'fail', detail: 'expected git SHA not set (Factory Settings) — BuildInfo hash cannot be verified' };
  }
  if (!verify.ok) return { ...row, state: 'fail', detail: `verify failed: ${verify.error}` };
  const result = verify.value;
  const info = result.buildInfo;
  const motor = unit.motor_firmware_version ?? null;
  let detail = info
    ? `primary ${info.major}.${info.minor}.${info.patch} ${info.channel} ${info.git_short_hash ?? 'unknown'} ${info.signed ? 'signed' : 'UNSIGNED'}`
    : `primary ${result.firmwareVersion ?? unit.firmware_version ?? ''} (BuildInfo unreadable)`;
  detail += ` · motor ${motor ?? ''}`;
  if (motor !== expected) detail += ` (need ${expected})`;
  if (!result.matches) detail += ` — ${result.mismatches.join('; ')}`;
  return { ...row, state: result.matches && motor === expected ? 'on' : 'fail', detail };
}

function batteryRow(unit: UnitDevice, settings: FactorySettings): CheckRow {
  const percent = unit.battery?.percent;
  const floor = settings.batteryMinPercent;
  const known = typeof percent === 'number';
  return {
    id: 'battery',
    label: 'Battery level',
    state: known && percent >= floor ? 'on' : 'fail',
    detail: known ? `${percent}% (≥${floor}%)` : 'unreadable',
  };
}

function rssiRow(unit: UnitDevice, radio: Answer<RadioStatus> | null, settings: FactorySettings): CheckRow {
  const row = { id: 'rssi', label: 'RSSI' };
  if (!isBluetooth(unit) || radio === null) return { ...row, state: 'info', detail: 'USB — n/a' };
  if (!radio.ok) return { ...row, state: 'fail', detail: `unreadable: ${radio.error}` };
  const strongest = (radio.value.status?.slots ?? [])
    .filter((slot) => slot.connected && typeof slot.rssi_dbm === 'number')
    .reduce((best, slot) => Math.max(best, slot.rssi_dbm as number), NO_RSSI);
  if (strongest <= NO_RSSI) return { ...row, state: 'fail', detail: 'radio status read, but no connected slot reported an RSSI' };
  const floor = settings.rssiMinDbm;
  return { ...row, state: strongest >= floor ? 'on' : 'fail', detail: `${strongest} dBm (≥${floor})` };
}

function selfTestRow(diag: Answer<Diagnostics | null>): CheckRow {
  const row = { id: 'self-test', label: 'Internal self-test' };
  if (!diag.ok) return { ...row, state: 'fail', detail: `unreadable: ${diag.error}` };
  const d = diag.value;
  if (!d) return { ...row, state: 'fail', detail: 'unreadable: device returned no diagnostics' };
  const uptime = d.uptime_seconds ?? 0;
  const lastPong = d.motor_last_pong_seconds ?? 0;
  const misses = d.motor_consecutive_misses ?? 0;
  const resets = d.motor_resets ?? 0;
  const age = Math.max(0, uptime - lastPong);
  const watchdog = ((d.reset_reason ?? 0) & WATCHDOG_BIT) !== 0;
  const reasons: string[] = [];
  if (lastPong <= 0) {
    reasons.push(uptime <= PONG_FRESH_S ? `no motor pong yet (uptime ${uptime} s — still booting?)` : `motor never ponged (uptime ${uptime} s)`);
  } else if (age > PONG_FRESH_S) {
    reasons.push(`motor link stale — last pong ${age} s ago`);
  }
  if (misses > 0) reasons.push(`${misses} active motor miss(es)`);
  if (watchdog) reasons.push('last reset was a watchdog — power-cycle the keyboard to clear');
  let detail = reasons.length === 0 ? `motor link alive (pong ${age} s ago)` : reasons.join('; ');
  if (resets > 0) detail += ` · ${resets} wedge-recovery reset(s) since power-on (recorded, not gated)`;
  return { ...row, state: reasons.length === 0 ? 'on' : 'fail', detail };
}

export interface UnitAnswers {
  radio: Answer<RadioStatus> | null;
  diag: Answer<Diagnostics | null>;
  verify: Answer<VerifyResult>;
}

/** The rows after the unit matched; the three reads are asked together and each may fail alone. */
export function unitRows(unit: UnitDevice, answers: UnitAnswers, settings: FactorySettings): CheckRow[] {
  return [
    patternRow('mac', 'BLE MAC', unit.ble_mac, MAC_PATTERN),
    patternRow('nrf', 'nRF device ID', unit.nrf_device_id, NRF_PATTERN),
    pdRow(answers.verify),
    firmwareRow(unit, answers.verify, settings),
    batteryRow(unit, settings),
    rssiRow(unit, answers.radio, settings),
    selfTestRow(answers.diag),
  ];
}

/** What a finished check of one serial found. */
export interface UnitCheck {
  serial: string;
  unit: UnitDevice | null;
  rows: CheckRow[];
}

/**
 * Start needs a finished check of the serial now in the field with every row on or info: before the
 * first answer there are no rows, and an empty list must not read as a unit that passed.
 */
export function canStart(serial: string, check: UnitCheck | null): boolean {
  if (!serialCounts(serial) || check === null || check.serial !== serial.trim().toUpperCase()) return false;
  return check.unit !== null && check.rows.every((row) => row.state !== 'fail');
}

export interface UnitCheckCalls {
  listDevices(): Promise<UnitDevice[]>;
  radioStatus(deviceId: string): Promise<RadioStatus>;
  diag(deviceId: string): Promise<{ diag?: Diagnostics | null } | null>;
  verify(serial: string): Promise<VerifyResult>;
}


async function answer<T>(call: () => Promise<T | null | undefined>): Promise<Answer<T>> {
  try {
    const value = await call();
    return value === null || value === undefined ? { ok: false, error: 'no data returned' } : { ok: true, value };
  } catch (error) {
    return { ok: false, error: errorText(error) };
  }
}

/** One pass of the check for a serial: the match first, then the unit's three reads at once. */
export async function checkUnit(serial: string, calls: UnitCheckCalls, settings: FactorySettings): Promise<UnitCheck> {
  const scan = serial.trim().toUpperCase();
  const { unit, row } = matchUnit(scan, await answer(() => calls.listDevices()));
  if (!unit) return { serial: scan, unit: null, rows: [row] };
  const [radio, diagAnswer, verify] = await Promise.all([
    isBluetooth(unit) ? answer(() => calls.radioStatus(unit.device_id)) : Promise.resolve(null),
    answer(() => calls.diag(unit.device_id)),
    answer(() => calls.verify(scan)),
  ]);
  const diag: Answer<Diagnostics | null> = diagAnswer.ok ? { ok: true, value: diagAnswer.value.diag ?? null } : diagAnswer;
  return { serial: scan, unit, rows: [row, ...unitRows(unit, { radio, diag, verify }, settings)] };
}

export const CHECK_SETTLE_MS = 350;
export const CHECK_REPEAT_MS = 2000;

export interface Clock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: Clock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/**
 * Checks a serial once it has stayed unchanged for a moment, then again every two seconds, one
 * pass at a time. The returned stop ends the timers, and an answer that arrives after it is dropped.
 */
export function watchSerial(serial: string, check: (serial: string) => Promise<UnitCheck>, report: (check: UnitCheck) => void, clock: Clock = realClock): () => void {
  if (!serialCounts(serial)) return () => {};
  let live = true;
  let handle: unknown = null;
  const pass = async () => {
    const result = await check(serial);
    if (!live) return;
    report(result);
    handle = clock.setTimeout(() => void pass(), CHECK_REPEAT_MS);
  };
  handle = clock.setTimeout(() => void pass(), CHECK_SETTLE_MS);
  return () => {
    live = false;
    clock.clearTimeout(handle);
  };
}

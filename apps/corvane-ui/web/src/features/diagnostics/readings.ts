// How the troubleshooting page reads a Tallowmere's battery, USB-PD contract, link quality and
// field counters: each answer turned into a tone, a headline and the texts shown beside it.
import type { Slot } from '../connections/slot-view';
import { formatDuration } from './duration';
import { worstTone, type Tone } from './ui';

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export interface BatteryReading {
  tone: Tone;
  headline: string;
  note: string;
  percent: number | null;
  charging: boolean;
}

export interface BatteryInput {
  percent?: unknown;
  voltage_mv?: unknown;
  charging?: unknown;
}

/** The battery's tone and texts; the rules apply in order, the first that matches wins. */
export function classifyBattery(battery: BatteryInput | null | undefined, hasDevice: boolean): BatteryReading {
  const percent = num(battery?.percent);
  const voltage = num(battery?.voltage_mv);
  const charging = battery?.charging === true;
  const of = (tone: Tone, headline: string, note: string): BatteryReading => ({ tone, headline, note, percent, charging });
  if (!hasDevice) return { ...of('unknown', 'Offline', 'Connect a Tallowmere over USB or Bluetooth to see its battery.'), percent: null, charging: false };
  if (percent === null && voltage === null) return of('unknown', 'Unknown', 'This device doesn’t report battery state.');
  if (voltage !== null && (voltage < 2900 || voltage > 4450)) {
    return of('warn', 'Check the pack', `Cell voltage reads ${(voltage / 1000).toFixed(2)} V, outside the pack’s normal 3.0–4.4 V range.`);
  }
  if (charging) return of('ok', 'Charging', percent === null ? 'Charging.' : `Currently at ${percent}% and charging.`);
  if (percent === null) return of('unknown', 'Battery state unavailable', 'Couldn’t read the charge level. Reconnect or try again.');
  if (percent < 10) return of('fail', 'Critical', `${percent}% remaining. Charge to avoid shutdown.`);
  if (percent < 20) return of('warn', 'Low — charge soon', `${percent}% remaining.`);
  return of('ok', 'Healthy', battery?.charging === false ? `${percent}% remaining on battery.` : `${percent}% remaining.`);
}

/** The gauge's fill in percent of its width: none when unknown, at least 5 when known. */
export function gaugeFill(percent: number | null): number {
  if (percent === null) return 0;
  return Math.max(5, Math.min(100, percent));
}

export interface PowerReadout {
  label: string;
  value: string;
  detail: string;
  note: string;
}

const clamp = (v: unknown, max: number) => Math.min(max, Math.max(0, num(v) ?? 0));

export const POWER_NOTES = {
  contract: 'Negotiated PD contract, read from the sink controller’s registers.',
  bus: 'Running on default bus voltage — no PD contract (e.g. a hub passing 5 V). Read live from the sink-controller registers.',
  none: 'USB-PD status reads from the device when connected over USB.',
} as const;

/** The USB-PD line of the power card, from the answer's `status`; null without an answer. */
export function usbPdReadout(status: Record<string, unknown> | null): PowerReadout | null {
  if (status === null) return null;
  if (status['contract_exists'] === true) {
    const volts = clamp(status['pdo_voltage_mv'], 48_000) / 1000;
    const amps = clamp(status['pdo_max_current_ma'], 5000) / 1000;
    const requested = clamp(status['operating_current_ma'], 5000) / 1000;
    return {
      label: 'USB-PD NEGOTIATED',
      value: `${volts.toFixed(0)} V · ${amps.toFixed(1)} A`,
      detail: `${(volts * amps).toFixed(0)} W · requested ${requested.toFixed(2)} A`,
      note: POWER_NOTES.contract,
    };
  }
  const vbus = (clamp(status['vbus_mv'], 48_000) / 1000).toFixed(1);
  const connected = status['connected'] === true;
  return {
    label: 'BUS POWER',
    value: `${vbus} V · no PD contract`,
    detail: connected ? `VBUS ${vbus} V` : 'not connected',
    note: connected ? POWER_NOTES.bus : POWER_NOTES.none,
  };
}

export interface SignalClass {
  bars: number;
  tone: Tone;
  label: string;
  advice: string | null;
}

export function classifySignal(dbm: number | null | undefined): SignalClass {
  if (dbm === null || dbm === undefined || !Number.isFinite(dbm)) return { bars: 0, tone: 'unknown', label: '—', advice: null };
  if (dbm >= -55) return { bars: 4, tone: 'ok', label: 'Excellent', advice: null };
  if (dbm >= -65) return { bars: 3, tone: 'ok', label: 'Good', advice: null };
  if (dbm >= -75) return { bars: 2, tone: 'warn', label: 'Fair', advice: null };
  if (dbm >= -85) return { bars: 1, tone: 'warn', label: 'Weak', advice: 'Move the Tallowmere closer to this computer.' };
  return { bars: 0, tone: 'fail', label: 'Poor', advice: 'Very weak. Move closer or remove obstructions between the keyboard and this computer.' };
}

const SLOT_STATE_TEXT: Record<string, string> = {
  'paired-but-not-connected': 'Paired · not connected',
  connected: 'Connected',
  'pairing-in-progress': 'Pairing…',
  failed: 'Failed',
  empty: 'Empty',
};

const stateText = (state: string) => SLOT_STATE_TEXT[state] ?? state;
const isBluetooth = (slot: Slot) => slot.kind === 'ble';
const isConnected = (slot: Slot) => slot.state === 'connected';

/** The slots the connection card lists: every one that is not empty. */
export function listedSlots(slots: readonly Slot[]): Slot[] {
  return slots.filter((s) => s.state !== 'empty');
}

export function connectionPill(listed: readonly Slot[]): { tone: Tone; text: string } {
  const connected = listed.filter(isConnected);
  if (connected.length === 0) return { tone: 'unknown', text: 'Offline' };
  const bluetooth = connected.filter(isBluetooth);
  if (bluetooth.length === 0) return { tone: 'ok', text: 'Wired' };
  const measured = bluetooth.filter((s) => s.signal_dbm !== null);
  if (measured.length === 0) return { tone: 'ok', text: 'Connected' };
  const tone = worstTone(measured.map((s) => classifySignal(s.signal_dbm).tone));
  if (tone === 'fail') return { tone, text: 'Weak link' };
  if (tone === 'warn') return { tone, text: 'Fair' };
  return { tone: 'ok', text: 'Strong' };
}

export type SlotTrailing = { kind: 'stable' } | { kind: 'text'; text: string } | { kind: 'bars'; signal: SignalClass };

export interface SlotRowView {
  tone: Tone;
  title: string;
  tag: 'USB' | 'Bluetooth';
  detail: string;
  trailing: SlotTrailing;
}

export function slotRow(slot: Slot): SlotRowView {
  const usb = !isBluetooth(slot);
  const title = slot.host_name ?? (usb ? 'USB' : `BLE slot ${slot.slot_index}`);
  const tag = usb ? 'USB' : 'Bluetooth';
  const signal = classifySignal(slot.signal_dbm);
  if (usb && isConnected(slot)) return { tone: 'ok', title, tag, detail: 'USB-C · wired', trailing: { kind: 'stable' } };
  if (!isConnected(slot)) {
    const last = slot.signal_dbm !== null ? ` · last ${slot.signal_dbm} dBm` : '';
    const tone: Tone = slot.state === 'failed' ? 'fail' : 'unknown';
    return { tone, title, tag, detail: `${stateText(slot.state)}${last}`, trailing: { kind: 'text', text: stateText(slot.state) } };
  }
  const parts = [slot.signal_dbm !== null ? `${slot.signal_dbm} dBm` : 'signal not reported'];
  if (slot.bonding_mode) parts.push(slot.bonding_mode === 'just-works' ? 'Just Works' : slot.bonding_mode);
  const detail = parts.join(' · ') + (signal.advice ? ` — ${signal.advice}` : '');
  const trailing: SlotTrailing = slot.signal_dbm !== null ? { kind: 'bars', signal } : { kind: 'text', text: 'Connected' };
  return { tone: slot.signal_dbm !== null ? signal.tone : 'ok', title, tag, detail, trailing };
}

export const BLUETOOTH_TEXTS = {
  hint: 'Not connecting? Remove any stale “Tallowmere” bond in your device’s Bluetooth settings, then re-pair: hold Function + the slot number (1, 2, or 3) for three seconds until the Timer and Wordometer drums flash blue, and reconnect.',
  fixed: 'Bluetooth LE 5 · HID over GATT (HOGP) · Just Works pairing · up to 3 host slots · conn 7.5–15 ms',
  noRadio: 'BLE signal strength and radio details (advertising, TX power, address) aren’t reported by the firmware yet.',
  noSlots: 'No active connections. Pair a host from the Connections page.',
} as const;

/** The footer lines under the slots: only when some slot is Bluetooth. */
export function bluetoothFooter(listed: readonly Slot[], radio: Record<string, unknown> | null): { hint: boolean; radio: string } | null {
  if (!listed.some(isBluetooth)) return null;
  const hint = listed.some((s) => !isConnected(s)) || !listed.some(isConnected);
  return { hint, radio: radio === null ? BLUETOOTH_TEXTS.noRadio : radioLine(radio) };
}

const ADVERTISING: Record<string, string> = { off: 'not advertising', fast: 'advertising (fast)', slow: 'advertising (slow)' };

export function radioLine(radio: Record<string, unknown>): string {
  const parts: string[] = [];
  const advertising = radio['advertising'];
  if (typeof advertising === 'string' && ADVERTISING[advertising]) parts.push(ADVERTISING[advertising]);
  const tx = num(radio['tx_power_dbm']);
  if (tx !== null) parts.push(`TX power ${tx} dBm`);
  const address = radio['address'];
  if (typeof address === 'string' && address !== '') {
    parts.push(`keyboard address ${address}${radio['address_type'] === 'public' ? ' (public)' : ' (random static)'}`);
  }
  return parts.join(' · ');
}

// Field diagnostics: RAM-only counters the firmware keeps since its last reset.

export interface FieldReadout {
  label: string;
  value: string;
  tone: Tone;
}

const RESET_BITS: [number, string][] = [
  [1, 'pin reset'],
  [2, 'watchdog'],
  [4, 'soft reset'],
  [8, 'CPU lockup'],
  [65536, 'wake from off'],
];

export function resetReason(value: number): string {
  if (value === 0) return 'Power-on / brown-out';
  const named = RESET_BITS.filter(([bit]) => (value & bit) !== 0).map(([, name]) => name);
  return named.length > 0 ? named.join(', ') : `0x${(value >>> 0).toString(16)}`;
}

function motorLink(diag: Record<string, unknown>): FieldReadout {
  const label = 'Motor link';
  const misses = num(diag['motor_consecutive_misses']) ?? 0;
  if (misses > 0) return { label, tone: 'warn', value: `${misses} missed ${misses === 1 ? 'reply' : 'replies'}` };
  const pong = num(diag['motor_last_pong_seconds']) ?? 0;
  if (pong <= 0) return { label, tone: 'unknown', value: 'No reply yet' };
  const age = (num(diag['uptime_seconds']) ?? 0) - pong;
  if (age < 0) return { label, tone: 'unknown', value: 'Unknown' };
  if (age > 20) return { label, tone: 'unknown', value: `No reply for ${age}s` };
  return { label, tone: 'ok', value: `OK · reply ${age}s ago` };
}

const ESTOP_REASONS: Record<number, string> = { 1: 'halt not enqueued', 2: 'motor silent after halt', 3: 'still moving after settle' };

function drumEstops(diag: Record<string, unknown>): FieldReadout {
  const label = 'Drum E-STOPs';
  const count = num(diag['drum_estops']) ?? 0;
  if (count === 0) return { label, tone: 'ok', value: 'None' };
  let value = String(count);
  const escapes = num(diag['escape_press_halts']) ?? 0;
  if (escapes > 0) value += ` · ${escapes} via Escape`;
  const reason = ESTOP_REASONS[num(diag['estop_last_reason']) ?? 0];
  if (reason) value += ` · hard reset: ${reason}`;
  return { label, tone: reason ? 'warn' : 'ok', value };
}

const BOOT_STATES: Record<number, [string, Tone]> = {
  1: ['Confirmed image', 'ok'],
  2: ['First boot after update', 'ok'],
  3: ['Rolled back', 'warn'],
  4: ['DFU detach', 'ok'],
};

function counter(label: string, value: unknown, warnAboveZero: boolean): FieldReadout {
  const n = num(value) ?? 0;
  return { label, value: String(n), tone: warnAboveZero && n > 0 ? 'warn' : 'ok' };
}

export function fieldReadouts(diag: Record<string, unknown>): FieldReadout[] {
  const boot = BOOT_STATES[num(diag['boot_state']) ?? 0] ?? ['Unknown', 'unknown'];
  return [
    { label: 'Reset reason', value: resetReason(num(diag['reset_reason']) ?? 0), tone: 'ok' },
    { label: 'Uptime', value: formatDuration(num(diag['uptime_seconds']) ?? 0, { seconds: true }), tone: 'ok' },
    counter('Dropped frames', diag['dropped_frames'], true),
    counter('Motor resets', diag['motor_resets'], true),
    counter('Bounce suppressed', diag['bounce_edges_suppressed'], false),
    counter('Timer cmds dropped', diag['timer_commands_dropped'], true),
    motorLink(diag),
    drumEstops(diag),
    { label: 'Boot state', value: boot[0], tone: boot[1] },
  ];
}

export function fieldStatus(readouts: readonly FieldReadout[] | null): { tone: Tone; text: string } {
  if (readouts === null) return { tone: 'unknown', text: 'Offline' };
  if (readouts.some((r) => r.tone === 'warn')) return { tone: 'warn', text: 'Check' };
  if (readouts.some((r) => r.tone === 'unknown')) return { tone: 'unknown', text: 'Not confirmed' };
  return { tone: 'ok', text: 'Healthy' };
}

// The overview's texts and rules, apart from React: the status line, the timer and wordometer
// readouts, the mode editor's checks, the backlight levels and presets, the idle timeouts and the
// MANAGE cards' captions.
import { deviceToField, fieldToDevice, PRESET_COLORS, type DeviceColor, type FieldColor, type PresetColor } from '../devices/color-picker-math';
import type { TimerSnapshot } from '../devices/drum-readouts';
import { transportLabel, type TransportRecord } from '../../daemon/transport-label';

export interface StatusDevice extends TransportRecord {
  device_id: string;
  motor_busy?: boolean | null;
  reachability?: string | null;
}

export interface StatusLine {
  text: string;
  pulsing: boolean;
  tone: 'busy' | 'warning' | 'active' | 'idle';
}

/** The first that applies: updating, moving the drum, not responding, active, not connected. */
export function statusLine(device: StatusDevice | null, updating: ReadonlySet<string>, focusedName: string | null): StatusLine {
  if (!device) return { text: 'Not connected — plug in over USB or pair over Bluetooth', pulsing: false, tone: 'idle' };
  const writing = focusedName ? ` · Writing in ${focusedName}` : '';
  if (updating.has(device.device_id)) return { text: `Updating — keep Tallowmere connected${writing}`, pulsing: true, tone: 'busy' };
  if (device.motor_busy === true) return { text: `Working — moving the drum${writing}`, pulsing: true, tone: 'busy' };
  if (device.reachability === 'unreachable') return { text: `Not responding — check the connection${writing}`, pulsing: false, tone: 'warning' };
  return { text: `Active on ${transportLabel(device)}${writing}`, pulsing: false, tone: 'active' };
}

export type TimerGroup = 'pomodoro-work' | 'count-down' | 'count-up';

export function timerGroupOf(mode: string | null | undefined): TimerGroup {
  if (mode === 'count-down') return 'count-down';
  if (mode === 'count-up') return 'count-up';
  return 'pomodoro-work';
}

export function timerStatus(timer: TimerSnapshot | null): string {
  if (!timer) return '—';
  const base =
    timer.mode === 'pomodoro-work'
      ? 'Interval · Work'
      : timer.mode === 'pomodoro-break'
        ? 'Interval · Break'
        : timer.mode === 'count-up'
          ? 'Counting up'
          : 'Counting down';
  return timer.running ? base : `${base} · paused`;
}

export function timerValueFontPx(text: string): number {
  return text.length >= 7 ? 32 : text.length === 6 ? 38 : 46;
}

export function wordoValueFontPx(text: string): number {
  return text.length >= 9 ? 30 : text.length >= 7 ? 38 : 46;
}

export const MINUTES_ERROR = 'Enter whole minutes (1–999).';

export interface MinutesDraft {
  work: string;
  break: string;
  countdown: string;
}

export interface TimerSettings {
  mode: TimerGroup;
  work_minutes: number;
  break_minutes: number;
  countdown_minutes: number;
}

const USED: Record<TimerGroup, readonly (keyof MinutesDraft)[]> = {
  'pomodoro-work': ['work', 'break'],
  'count-down': ['countdown'],
  'count-up': [],
};

/** The settings to send, or the error: a used field needs 1..999, an unused blank one is 0. */
export function checkTimerSettings(group: TimerGroup, draft: MinutesDraft): TimerSettings | { error: string } {
  const value = (name: keyof MinutesDraft): number | null => {
    const text = draft[name].trim();
    if (text === '') return USED[group].includes(name) ? null : 0;
    if (!/^\d+$/.test(text)) return null;
    const n = Number(text);
    return n >= 1 && n <= 999 ? n : null;
  };
  const work = value('work');
  const pause = value('break');
  const countdown = value('countdown');
  if (work === null || pause === null || countdown === null) return { error: MINUTES_ERROR };
  return { mode: group, work_minutes: work, break_minutes: pause, countdown_minutes: countdown };
}

export const MATCH_MAX = 99_999_999;
export const MATCH_ERROR = 'Enter a whole number (0–99,999,999).';

/** The count typed in the match dialog; thousands separators are allowed. */
export function checkMatchCount(text: string): number | { error: string } {
  const digits = text.trim().replace(/[,\u00a0\u202f ]/g, '');
  if (!/^\d+$/.test(digits)) return { error: MATCH_ERROR };
  const n = Number(digits);
  return n <= MATCH_MAX ? n : { error: MATCH_ERROR };
}

export const IDLE_ERROR = 'Enter whole seconds (0–65535; 0 = never).';
export const DEFAULT_IDLE = { dim_secs: 60, sleep_secs: 600 } as const;

export function checkIdle(dim: string, sleep: string): { dim_secs: number; sleep_secs: number } | { error: string } {
  const secs = (text: string) => (/^\d+$/.test(text.trim()) && Number(text.trim()) <= 65535 ? Number(text.trim()) : null);
  const d = secs(dim);
  const s = secs(sleep);
  return d === null || s === null ? { error: IDLE_ERROR } : { dim_secs: d, sleep_secs: s };
}

export const LEVELS = [1, 2, 3, 4, 5] as const;
export const DEFAULT_LEVEL = 2;

/** Level n is 10 + (n − 1) × 15 percent of full value. */
export function levelPercent(level: number): number {
  return 10 + (level - 1) * 15;
}

export function levelTitle(level: number): string {
  return level === DEFAULT_LEVEL ? `Level ${level} (default)` : `Level ${level}`;
}

/** The nearest level to a value in percent, within 1..5. */
export function levelOfPercent(percent: number): number {
  return Math.min(5, Math.max(1, Math.round((percent - 10) / 15) + 1));
}

/** The colour to send at a level: the field colour at that level's value, in device units. */
export function backlightAt(color: Pick<FieldColor, 'h' | 's'>, level: number): DeviceColor {
  return fieldToDevice({ h: color.h, s: color.s, v: levelPercent(level) });
}

export function levelOfDevice(color: DeviceColor): number {
  return levelOfPercent(deviceToField(color).v);
}

/** Hues are compared on the circle, so 358° is 2° from 0°. */
function hueDistance(a: number, b: number): number {
  const d = Math.abs((((a - b) % 360) + 360) % 360);
  return Math.min(d, 360 - d);
}

/** White matches a saturation of at most 4 %; the others a hue and saturation each within 4. */
export function matchesPreset(color: Pick<FieldColor, 'h' | 's'>, preset: PresetColor): boolean {
  if (preset.s === 0) return color.s <= 4;
  return hueDistance(color.h, preset.h) <= 4 && Math.abs(color.s - preset.s) <= 4;
}

export function presetOf(color: Pick<FieldColor, 'h' | 's'>): PresetColor | null {
  return PRESET_COLORS.find((p) => matchesPreset(color, p)) ?? null;
}

export function keymapCaption(keymap: unknown): string {
  const layer = (keymap as { layers?: Array<{ name?: unknown; bindings?: unknown }> } | null)?.layers?.[0];
  if (!layer || typeof layer.name !== 'string') return 'Configure keys';
  const bindings = Array.isArray(layer.bindings) ? layer.bindings.length : Object.keys((layer.bindings as object | null) ?? {}).length;
  return `${layer.name} layer · ${bindings} keys`;
}

/** "n of 4 active" with the connected slots (1 until the list comes); "USB + 3 BLE slots" without a device. */
export function connectionsCaption(hasDevice: boolean, slots: readonly { state?: unknown }[] | null): string {
  if (!hasDevice) return 'USB + 3 BLE slots';
  const n = slots === null ? 1 : slots.filter((s) => s.state === 'connected').length;
  return `${n} of 4 active`;
}

export function firmwareCaption(device: { firmware_version?: string | null; motor_firmware_version?: string | null } | null): string {
  if (!device?.firmware_version) return 'Check for updates';
  return device.motor_firmware_version ? `primary v${device.firmware_version} · motor v${device.motor_firmware_version}` : `primary v${device.firmware_version}`;
}

export function headerLine(device: { serial?: string | null; firmware_version?: string | null } | null): string {
  if (!device) return 'Not connected';
  return [device.serial || null, device.firmware_version ? `Firmware v${device.firmware_version}` : null].filter(Boolean).join(' · ');
}

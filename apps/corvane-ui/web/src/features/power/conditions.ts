// Device conditions: the presets by family, what each family can be commanded, and their texts.
import type { Capture, DeviceCondition, Workload } from './power-types';

export const startingCondition: DeviceCondition = {
  backlightPercent: 0,
  keyLedsOn: false,
  drumLedsOn: false,
  radio: 'off',
  wifi: 'off',
  power: 'awake',
  firmwareVersion: null,
  batteryMv: null,
  note: null,
};

export interface ConditionPreset {
  id: string;
  label: string;
  condition: DeviceCondition;
}

type Axes = Pick<DeviceCondition, 'backlightPercent' | 'keyLedsOn' | 'drumLedsOn' | 'radio' | 'wifi' | 'power'>;

function preset(id: string, label: string, axes: Axes): ConditionPreset {
  return { id, label, condition: { ...startingCondition, ...axes } };
}

const tm = (bl: number, keys: boolean, drums: boolean, radio: 'off' | 'connected', power: 'awake' | 'sleep'): Axes => ({
  backlightPercent: bl, keyLedsOn: keys, drumLedsOn: drums, radio, wifi: null, power,
});
const nimbo = (bl: number, radio: 'off' | 'connected', wifi: 'off' | 'connected', power: 'awake' | 'sleep'): Axes => ({
  backlightPercent: bl, keyLedsOn: null, drumLedsOn: null, radio, wifi, power,
});

const TALLOWMERE_PRESETS: readonly ConditionPreset[] = [
  preset('tm-all-off', 'All off', tm(0, false, false, 'off', 'awake')),
  preset('tm-backlight-100', 'Backlight 100%', tm(100, true, false, 'off', 'awake')),
  preset('tm-leds-on', 'LEDs on (keys + drums)', tm(100, true, true, 'off', 'awake')),
  preset('tm-connected', 'Connected · backlight 100%', tm(100, true, true, 'connected', 'awake')),
  preset('tm-sleep', 'Sleep', tm(0, false, false, 'off', 'sleep')),
];

const NIMBO_PRESETS: readonly ConditionPreset[] = [
  preset('nimbo-all-off', 'All off', nimbo(0, 'off', 'off', 'awake')),
  preset('nimbo-backlight-100', 'Backlight 100%', nimbo(100, 'off', 'off', 'awake')),
  preset('nimbo-wifi-syncing', 'WiFi syncing', nimbo(0, 'off', 'connected', 'awake')),
  preset('nimbo-connected-backlight-100', 'Connected · backlight 100%', nimbo(100, 'connected', 'connected', 'awake')),
  preset('nimbo-deep-sleep', 'Deep sleep', nimbo(0, 'off', 'off', 'sleep')),
];

const GENERIC_PRESETS: readonly ConditionPreset[] = [{ id: 'generic-all-off', label: 'All off', condition: startingCondition }];

export function presetsFor(family: string | null): readonly ConditionPreset[] {
  if (family === 'tallowmere') return TALLOWMERE_PRESETS;
  if (family === 'nimbo') return NIMBO_PRESETS;
  return GENERIC_PRESETS;
}

export function conditionIntro(family: string | null, displayName: string | null, attached: boolean): string {
  if (!attached) return 'No device detected. Connect one to set device conditions. Captures carry a manual label only.';
  const name = displayName || 'the device';
  if (family === 'tallowmere') return `Backlight + LED axes apply live to ${name}; radio + sleep are recorded only.`;
  if (family === 'nimbo') return `Backlight applies live to ${name}; WiFi/BLE/sleep are recorded only.`;
  return `${name} can’t be commanded from Corvane — these axes are recorded only.`;
}

/** The key LED value for a backlight percent: off when the LEDs are off or at 0 %. */
export function keyLedValue(condition: Pick<DeviceCondition, 'keyLedsOn' | 'backlightPercent'>): number {
  const percent = condition.backlightPercent ?? 0;
  if (!condition.keyLedsOn || !(percent > 0)) return 0;
  return Math.min(255, Math.max(0, Math.round((percent / 100) * 255)));
}

export function drumLedValue(condition: Pick<DeviceCondition, 'drumLedsOn'>): number {
  return condition.drumLedsOn ? 200 : 0;
}

export function conditionText(c: DeviceCondition): string {
  const parts: string[] = [];
  if (c.backlightPercent != null) parts.push(`bl ${c.backlightPercent}%`);
  if (c.keyLedsOn) parts.push('keyLED');
  if (c.drumLedsOn) parts.push('drumLED');
  if (c.radio != null) parts.push(`radio ${c.radio}`);
  if (c.power != null) parts.push(c.power);
  return parts.length ? parts.join(' · ') : '—';
}

export function activityText(w: Workload): string {
  if (w.kind === 'idle') return 'idle';
  let text = w.kind === 'fixture-typing' ? 'typing (fixture)' : 'typing';
  if (w.wpm != null) text += ` · ${w.wpm} wpm`;
  if (w.durationS != null) text += ` · ${w.durationS}s`;
  return text;
}

/** Capture times: "m:ss" from a minute on, else whole seconds with "s". */
export function clockText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  if (s < 60) return `${s}s`;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

const two = (n: number) => String(n).padStart(2, '0');

export function localDateTime(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/** The channel whose numbers stand for the capture: its battery rail, else its first. */
export function primaryChannel(capture: Capture) {
  return capture.channels.find((c) => c.role === 'battery-rail') ?? capture.channels[0] ?? null;
}

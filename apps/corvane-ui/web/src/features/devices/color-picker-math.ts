// Conversions between the device's colour units (a turn of hue is 1536 steps, saturation and
// value 0..255), the colour field's degrees and percent, RGB and hexadecimal text.

/** As the device stores it: h 0..1535, s and v 0..255. */
export interface DeviceColor {
  h: number;
  s: number;
  v: number;
}

/** As the colour field edits it: h in degrees 0..360, s and v in percent 0..100 (fractions allowed). */
export interface FieldColor {
  h: number;
  s: number;
  v: number;
}

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

const HUE_STEPS = 1536;

const clamp = (x: number, min: number, max: number) => Math.min(max, Math.max(min, x));

export function deviceToField({ h, s, v }: DeviceColor): FieldColor {
  return { h: (((h / HUE_STEPS) * 360) % 360 + 360) % 360, s: (s / 255) * 100, v: (v / 255) * 100 };
}

export function fieldToDevice({ h, s, v }: FieldColor): DeviceColor {
  const unit = (x: number) => clamp(Math.round((x / 100) * 255), 0, 255);
  return { h: ((Math.round((h / 360) * HUE_STEPS) % HUE_STEPS) + HUE_STEPS) % HUE_STEPS, s: unit(s), v: unit(v) };
}

export function fieldToRgb({ h, s, v }: FieldColor): Rgb {
  const hue = ((h % 360) + 360) % 360;
  const sat = clamp(s, 0, 100) / 100;
  const val = clamp(v, 0, 100) / 100;
  const c = val * sat;
  const x = c * (1 - Math.abs(((hue / 60) % 2) - 1));
  const m = val - c;
  const [r, g, b] =
    hue < 60 ? [c, x, 0] : hue < 120 ? [x, c, 0] : hue < 180 ? [0, c, x] : hue < 240 ? [0, x, c] : hue < 300 ? [x, 0, c] : [c, 0, x];
  const channel = (n: number) => clamp(Math.round((n + m) * 255), 0, 255);
  return { r: channel(r), g: channel(g), b: channel(b) };
}

export function rgbToField(rgb: Rgb): FieldColor {
  const r = clamp(rgb.r, 0, 255) / 255;
  const g = clamp(rgb.g, 0, 255) / 255;
  const b = clamp(rgb.b, 0, 255) / 255;
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  let h = 0;
  if (d > 0) {
    if (max === r) h = 60 * (((g - b) / d) % 6);
    else if (max === g) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
    if (h < 0) h += 360;
  }
  return { h, s: max === 0 ? 0 : (d / max) * 100, v: max * 100 };
}

const hex2 = (n: number) => n.toString(16).padStart(2, '0');

export function rgbToHex({ r, g, b }: Rgb): string {
  return `#${hex2(r)}${hex2(g)}${hex2(b)}`;
}

export function fieldToHex(color: FieldColor): string {
  return rgbToHex(fieldToRgb(color));
}

/** Six hex digits in any case, with or without "#", around blanks; anything else is no colour. */
export function hexToRgb(text: string): Rgb | null {
  const digits = text.trim().replace(/^#/, '');
  if (!/^[0-9a-fA-F]{6}$/.test(digits)) return null;
  const n = Number.parseInt(digits, 16);
  return { r: (n >> 16) & 255, g: (n >> 8) & 255, b: n & 255 };
}

export function hexToField(text: string): FieldColor | null {
  const rgb = hexToRgb(text);
  return rgb === null ? null : rgbToField(rgb);
}

export interface PresetColor {
  label: string;
  /** Degrees and percent; presets are shown at full value. */
  h: number;
  s: number;
}

export const PRESET_COLORS: readonly PresetColor[] = [
  { label: 'White', h: 0, s: 0 },
  { label: 'Red', h: 0, s: 100 },
  { label: 'Amber', h: 38, s: 88 },
  { label: 'Green', h: 120, s: 100 },
  { label: 'Cyan', h: 188, s: 72 },
  { label: 'Blue', h: 215, s: 82 },
  { label: 'Violet', h: 270, s: 68 },
];

/** The presets at full value as hex texts, in table order. */
export function presetHexes(): string[] {
  return PRESET_COLORS.map((p) => fieldToHex({ h: p.h, s: p.s, v: 100 }));
}

/** For the device test pages. */
export const TEST_COLORS: readonly string[] = ['#ff0000', '#00ff00', '#0000ff', '#ffffff'];

// What the two drums show: four timer digits from "hours:minutes" and eight wordometer digits,
// and the colour of digits over a lit drum.

const twoDigits = (part: string | undefined): string => {
  const digits = (part ?? '').trim();
  return digits.padStart(2, '0').slice(-2);
};

/** "7:05" → 0 7 0 5; hours keep their last two digits. */
export function timerDigits(value: string): string[] {
  const [hours, minutes] = value.split(':');
  return [...twoDigits(hours), ...twoDigits(minutes)];
}

/** 123456789 → 2 3 4 5 6 7 8 9: whole, never negative, the last eight digits. */
export function wordometerDigits(value: number): string[] {
  const whole = Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0;
  return [...String(whole % 100_000_000).padStart(8, '0')];
}

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

/** "#" with three or six hex digits, or "rgb(" with three numbers and ")"; anything else is unreadable. */
export function readColour(text: string): Rgb | null {
  const t = text.trim();
  let m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(t);
  if (m) return { r: parseInt(m[1]! + m[1]!, 16), g: parseInt(m[2]! + m[2]!, 16), b: parseInt(m[3]! + m[3]!, 16) };
  m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(t);
  if (m) return { r: parseInt(m[1]!, 16), g: parseInt(m[2]!, 16), b: parseInt(m[3]!, 16) };
  m = /^rgb\(\s*(-?[\d.]+)\s*,\s*(-?[\d.]+)\s*,\s*(-?[\d.]+)\s*\)$/i.exec(t);
  if (m) return { r: Number(m[1]), g: Number(m[2]), b: Number(m[3]) };
  return null;
}

/** Digits over a dark lit colour; over a light one. Fixed, so neither theme turns them into the drum's own tone. */
export const LIGHT_DIGITS = '#fff';
export const DARK_DIGITS = '#373945';
export const FALLBACK_DIGITS = 'var(--qm-base-text-strong)';

/** The digit colour over a drum lit in `lit`, the lit colour seen at 85 % over white. */
export function litDigitColour(lit: string): string {
  const rgb = readColour(lit);
  if (!rgb) return FALLBACK_DIGITS;
  const over = (c: number) => 0.85 * c + 0.15 * 255;
  const luminance = (0.2126 * over(rgb.r) + 0.7152 * over(rgb.g) + 0.0722 * over(rgb.b)) / 255;
  return luminance < 0.6 ? LIGHT_DIGITS : DARK_DIGITS;
}

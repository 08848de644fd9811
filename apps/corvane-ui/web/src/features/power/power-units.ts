// Readings shown with four significant digits in the unit that suits their magnitude.

const DASH = '—';

function fourDigits(value: number): string {
  // toPrecision keeps four significant digits; Number() drops the trailing zeros and any exponent.
  return String(Number(value.toPrecision(4)));
}

interface Scale {
  atLeast: number;
  factor: number;
  unit: string;
}

// The unit is chosen by the magnitude so a negative reading (a charging rail) keeps its own scale.
function scaled(value: number, scales: readonly [...Scale[], Scale], zero: string): string {
  if (!Number.isFinite(value)) return DASH;
  if (value === 0) return zero;
  const magnitude = Math.abs(value);
  const scale = scales.find((s) => magnitude >= s.atLeast) ?? (scales[scales.length - 1] as Scale);
  return `${fourDigits(value * scale.factor)} ${scale.unit}`;
}

const CURRENT_SCALES: readonly [...Scale[], Scale] = [
  { atLeast: 1, factor: 1, unit: 'A' },
  { atLeast: 1e-3, factor: 1e3, unit: 'mA' },
  { atLeast: 1e-6, factor: 1e6, unit: 'µA' },
  { atLeast: 0, factor: 1e9, unit: 'nA' },
];

const POWER_SCALES: readonly [...Scale[], Scale] = [
  { atLeast: 1000, factor: 1e-3, unit: 'W' },
  { atLeast: 1, factor: 1, unit: 'mW' },
  { atLeast: 0, factor: 1e3, unit: 'µW' },
];

export function formatCurrent(amperes: number): string {
  return scaled(amperes, CURRENT_SCALES, '0 A');
}

export function formatPower(milliwatts: number): string {
  return scaled(milliwatts, POWER_SCALES, '0 mW');
}

export function formatVoltage(volts: number): string {
  if (!Number.isFinite(volts)) return DASH;
  return `${fourDigits(volts)} V`;
}

export function fixed(value: number, decimals: number): string {
  return Number.isFinite(value) ? value.toFixed(decimals) : DASH;
}

// Scales, zoom steps and labels of the power charts.

export const DEFAULT_WINDOW_S = 30;
export const MIN_WINDOW_S = 2;
export const MAX_WINDOW_S = 300;
const MIN_HALF_WIDTH_S = 0.05;

export type ZoomStep = 'out' | 'in';

/** "−" doubles the trailing window and "+" halves it, kept within 2..300 s. */
export function stepWindow(windowS: number, step: ZoomStep): number {
  const next = step === 'out' ? windowS * 2 : windowS / 2;
  return Math.min(MAX_WINDOW_S, Math.max(MIN_WINDOW_S, next));
}

export interface Range {
  min: number;
  max: number;
}

/** A dragged range scaled about its centre; never narrower than 2 × 50 ms nor below zero. */
export function stepRange(range: Range, step: ZoomStep): Range {
  const centre = (range.min + range.max) / 2;
  const half = Math.max(MIN_HALF_WIDTH_S, ((range.max - range.min) / 2) * (step === 'out' ? 2 : 0.5));
  return { min: Math.max(0, centre - half), max: centre + half };
}

/** The y range with a padding that keeps flat and tiny series readable. */
export function paddedRange(values: ArrayLike<number>): [number, number] {
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < values.length; i++) {
    const v = values[i];
    if (v === undefined || !Number.isFinite(v)) continue;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  if (lo === Infinity) return [0, 1];
  const pad = Math.max(0.15 * (hi - lo), 0.05 * Math.abs(hi), 1e-6);
  return [lo - pad, hi + pad];
}

export function tickDecimals(spacingS: number): number {
  if (spacingS >= 1) return 0;
  if (spacingS >= 0.1) return 1;
  if (spacingS >= 0.01) return 2;
  return 3;
}

export function cursorLabel(chartLabel: string, value: string, seconds: number): string {
  return `${chartLabel}: ${value} · ${seconds.toFixed(2)}s`;
}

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

/**
 * The y range over the samples whose time lies within the x range shown (all samples when null),
 * padded so flat and tiny series stay readable and a zoomed window is scaled to its own values.
 */
export function windowedRange(times: ArrayLike<number>, series: readonly ArrayLike<number | null | undefined>[], range: Range | null): [number, number] {
  const first = range ? searchTimes(times, range.min, false) : 0;
  const last = range ? searchTimes(times, range.max, true) - 1 : times.length - 1;
  const extent = { lo: Infinity, hi: -Infinity };
  for (const values of series) widen(extent, values, first, last);
  return padded(extent);
}

interface Extent {
  lo: number;
  hi: number;
}

function widen(extent: Extent, values: ArrayLike<number | null | undefined>, first: number, last: number): void {
  for (let i = first; i <= last; i++) {
    const v = values[i];
    if (typeof v !== 'number' || !Number.isFinite(v)) continue;
    if (v < extent.lo) extent.lo = v;
    if (v > extent.hi) extent.hi = v;
  }
}

function padded({ lo, hi }: Extent): [number, number] {
  if (lo === Infinity) return [0, 1];
  const pad = Math.max(0.15 * (hi - lo), 0.05 * Math.abs(hi), 1e-6);
  return [lo - pad, hi + pad];
}

/** The first index of the ascending times whose time is at or above t (above t when inclusive). */
function searchTimes(times: ArrayLike<number>, t: number, inclusive: boolean): number {
  let lo = 0;
  let hi = times.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    const v = times[mid] as number;
    if (v < t || (inclusive && v === t)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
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

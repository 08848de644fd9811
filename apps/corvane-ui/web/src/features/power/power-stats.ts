import type { ChannelStats, StreamPoint } from './power-types';

export const BUFFER_POINTS = 3600;

/** Appends in place and drops the oldest points beyond the cap. */
export function appendCapped(buffer: StreamPoint[], points: readonly StreamPoint[], cap = BUFFER_POINTS): void {
  for (const p of points) buffer.push(p);
  const excess = buffer.length - cap;
  if (excess > 0) buffer.splice(0, excess);
}

function finite(values: readonly number[]): number[] {
  return values.filter((v) => Number.isFinite(v));
}

export function rms(values: readonly number[]): number {
  const f = finite(values);
  if (f.length === 0) return 0;
  return Math.sqrt(f.reduce((sum, v) => sum + v * v, 0) / f.length);
}

export function p95(values: readonly number[]): number {
  const f = finite(values).sort((a, b) => a - b);
  if (f.length === 0) return 0;
  return f[Math.min(f.length - 1, Math.floor(0.95 * f.length))] ?? 0;
}

export function mean(values: readonly number[]): number {
  const f = finite(values);
  return f.length === 0 ? 0 : f.reduce((s, v) => s + v, 0) / f.length;
}

export function lastFinite(values: readonly number[]): number {
  for (let i = values.length - 1; i >= 0; i--) {
    const v = values[i];
    if (v !== undefined && Number.isFinite(v)) return v;
  }
  return Number.NaN;
}

export function statsValid(stats: ChannelStats | null | undefined): stats is ChannelStats {
  return (
    !!stats &&
    stats.sampleCount > 0 &&
    Number.isFinite(stats.avgPowerMw) &&
    Number.isFinite(stats.energyMwh) &&
    Number.isFinite(stats.avgCurrentA)
  );
}

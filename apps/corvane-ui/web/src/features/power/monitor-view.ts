// What the Monitor tab derives from the instruments and the latest copy of the stream.
import { DEFAULT_WINDOW_S, type Range } from './chart-rules';
import { lastFinite, mean, p95, rms } from './power-stats';
import type { ChannelView } from './stream-store';
import type { Instrument } from './power-types';
import { fixed, formatCurrent, formatPower, formatVoltage } from './power-units';

export function instrumentTitle(i: Instrument): string {
  return `Joulescope ${i.model.replace(/-/g, '').toUpperCase()} · ${i.serial.split('/').pop()}`;
}

export function isStreaming(instruments: readonly Instrument[], selected: string | null): boolean {
  if (selected === null) return instruments.some((i) => i.open);
  return instruments.some((i) => i.serial === selected && i.open);
}

/** The x range: a dragged range, else the trailing window up to the newest point; null fits all. */
export function visibleRange(newestS: number | null, windowS: number, zoom: Range | null, paused: boolean): Range | null {
  if (zoom) return zoom;
  if (paused || newestS === null) return null;
  return { min: Math.max(0, newestS - windowS), max: Math.max(newestS, windowS > 0 ? newestS : 0) };
}

export const zoomed = (zoom: Range | null, windowS: number) => zoom !== null || windowS !== DEFAULT_WINDOW_S;

export interface StatTile {
  label: string;
  value: string;
}

export function statisticTiles(channel: ChannelView): { tiles: StatTile[]; range: string } | null {
  const s = channel.stats;
  if (!s) return null;
  const means = channel.points.map((p) => p.pMeanMw);
  return {
    tiles: [
      { label: 'Avg power', value: formatPower(mean(means)) },
      { label: 'RMS power', value: formatPower(rms(means)) },
      { label: 'P95 power', value: formatPower(p95(means)) },
      { label: 'Std dev', value: formatPower(s.stddevPowerMw) },
      { label: 'Charge', value: `${fixed(s.chargeMah, 3)} mAh` },
      { label: 'Energy', value: `${fixed(s.energyMwh, 3)} mWh` },
      { label: 'Live voltage', value: formatVoltage(lastFinite(channel.points.map((p) => p.vMeanV))) },
      { label: 'Live current', value: formatCurrent(lastFinite(channel.points.map((p) => p.iMeanA))) },
      { label: 'Avg voltage', value: formatVoltage(s.avgVoltageV) },
      { label: 'Avg current', value: formatCurrent(s.avgCurrentA) },
    ],
    range: `Instantaneous range (per-sample, noise-dominated): ${fixed(s.minPowerMw, 0)} … ${fixed(s.maxPowerMw, 0)} mW`,
  };
}

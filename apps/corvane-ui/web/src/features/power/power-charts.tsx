// The three live charts (power with its min..max band, voltage, current) on one time axis with
// one cursor. Dragging reports the chosen range; a double-click asks to go back.
import { useEffect, useRef } from 'react';
import uPlot, { type AlignedData, type Options } from 'uplot';
import 'uplot/dist/uPlot.min.css';
import { cursorLabel, tickDecimals, windowedRange, type Range } from './chart-rules';
import { formatCurrent, formatPower, formatVoltage } from './power-units';
import type { StreamPoint } from './power-types';

export const VOLTAGE_COLOUR = '#2c6e9c';
export const CURRENT_COLOUR = '#3a8f4a';
const FALLBACK_PRIMARY = '#b4532a';

/** "#rrggbb" at an opacity, as uPlot wants its fills. */
export function withOpacity(hex: string, opacity: number): string {
  const m = /^#([0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return hex;
  const n = parseInt(m[1] as string, 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${opacity})`;
}

function primaryColour(): string {
  const v = getComputedStyle(document.documentElement).getPropertyValue('--qm-primary').trim();
  return /^#[0-9a-f]{6}$/i.test(v) ? v : FALLBACK_PRIMARY;
}

interface ChartPlan {
  key: 'power' | 'voltage' | 'current';
  label: string;
  height: number;
  colour: () => string;
  format: (v: number) => string;
  band: boolean;
}

const CHARTS: readonly ChartPlan[] = [
  { key: 'power', label: 'Power', height: 260, colour: primaryColour, format: formatPower, band: true },
  { key: 'voltage', label: 'Voltage', height: 160, colour: () => VOLTAGE_COLOUR, format: formatVoltage, band: false },
  // Current is drawn in mA; the cursor reads it back in its own unit.
  { key: 'current', label: 'Current', height: 160, colour: () => CURRENT_COLOUR, format: (ma) => formatCurrent(ma / 1000), band: false },
];

/** Seconds and the chart's series, in the column form uPlot draws. */
function chartData(points: readonly StreamPoint[], key: ChartPlan['key']): AlignedData {
  const t = points.map((p) => p.tMs / 1000);
  if (key === 'power') return [t, points.map((p) => p.pMeanMw), points.map((p) => p.pMinMw), points.map((p) => p.pMaxMw)];
  if (key === 'voltage') return [t, points.map((p) => p.vMeanV)];
  return [t, points.map((p) => p.iMeanA * 1000)];
}

function chartOptions(plan: ChartPlan, width: number, syncKey: string, yRange: () => [number, number], onZoom: (r: Range) => void, label: (text: string) => void): Options {
  const colour = plan.colour();
  const series: Options['series'] = [{}, { label: plan.label, stroke: colour, width: 1.5, points: { show: false } }];
  if (plan.band) series.push({ label: 'min', stroke: 'transparent', points: { show: false } }, { label: 'max', stroke: 'transparent', points: { show: false } });
  return {
    width,
    height: plan.height,
    legend: { show: false },
    cursor: { sync: { key: syncKey }, drag: { x: true, y: false, setScale: false } },
    scales: {
      x: { time: false },
      // The padded extent of the samples in view, worked out with each new copy of the data.
      y: { range: yRange },
    },
    bands: plan.band ? [{ series: [3, 2], fill: withOpacity(colour, 0.1) }] : [],
    axes: [
      {
        grid: { stroke: withOpacity(colour, 0.18) },
        values: (_u, ticks) => {
          const spacing = ticks.length > 1 ? Math.abs((ticks[1] as number) - (ticks[0] as number)) : 1;
          return ticks.map((t) => t.toFixed(tickDecimals(spacing)));
        },
      },
      { grid: { stroke: withOpacity(colour, 0.18) }, size: 60 },
    ],
    series,
    hooks: {
      setSelect: [
        (u) => {
          if (u.select.width < 2) return;
          const min = u.posToVal(u.select.left, 'x');
          const max = u.posToVal(u.select.left + u.select.width, 'x');
          u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
          onZoom({ min, max });
        },
      ],
      setCursor: [
        (u) => {
          const i = u.cursor.idx;
          if (i == null) return label('');
          const x = u.data[0][i];
          const y = u.data[1]?.[i];
          label(x == null || y == null ? '' : cursorLabel(plan.label, plan.format(y), x));
        },
      ],
    },
  };
}

export interface PowerChartsProps {
  points: readonly StreamPoint[];
  /** the x range shown; null fits the data */
  range: Range | null;
  onZoom(range: Range): void;
  onReset(): void;
  /** one sync group per set of charts */
  syncKey: string;
  only?: ChartPlan['key'];
  heightOverride?: number;
}

export function PowerCharts({ points, range, onZoom, onReset, syncKey, only, heightOverride }: PowerChartsProps) {
  const plans = CHARTS.filter((c) => !only || c.key === only).map((c) => (heightOverride ? { ...c, height: heightOverride } : c));
  return (
    <div className="pw-charts" onDoubleClick={onReset}>
      {plans.map((plan) => (
        <Chart key={plan.key} plan={plan} points={points} range={range} onZoom={onZoom} syncKey={syncKey} />
      ))}
    </div>
  );
}

function Chart({ plan, points, range, onZoom, syncKey }: { plan: ChartPlan; points: readonly StreamPoint[]; range: Range | null; onZoom(r: Range): void; syncKey: string }) {
  const host = useRef<HTMLDivElement>(null);
  const plot = useRef<uPlot | null>(null);
  const labelRef = useRef<HTMLDivElement>(null);
  const zoomRef = useRef(onZoom);
  zoomRef.current = onZoom;
  const yRange = useRef<[number, number]>([0, 1]);

  useEffect(() => {
    const el = host.current;
    if (!el) return;
    const setLabel = (text: string) => {
      if (labelRef.current) labelRef.current.textContent = text;
    };
    const width = Math.max(320, el.clientWidth || 640);
    const u = new uPlot(chartOptions(plan, width, syncKey, () => yRange.current, (r) => zoomRef.current(r), setLabel), chartData([], plan.key), el);
    plot.current = u;
    const resize = new ResizeObserver(() => u.setSize({ width: Math.max(320, el.clientWidth), height: plan.height }));
    resize.observe(el);
    return () => {
      resize.disconnect();
      u.destroy();
      plot.current = null;
    };
  }, [plan.key, plan.height, syncKey]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    const u = plot.current;
    if (!u) return;
    const data = chartData(points, plan.key);
    yRange.current = windowedRange(data[0], data.slice(1), range);
    u.setData(data, range === null);
    if (range) u.setScale('x', { min: range.min, max: range.max });
  }, [points, range, plan.key]);

  return (
    <figure className="pw-chart" aria-label={`${plan.label} chart`} data-testid={`chart-${plan.key}`} data-points={points.length}>
      <figcaption className="pw-chart-title">
        {plan.label}
        <span className="pw-chart-cursor" ref={labelRef} aria-live="off" />
      </figcaption>
      <div ref={host} />
    </figure>
  );
}

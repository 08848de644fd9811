// The finished test's pace: the rolling ten-second speed at every second, drawn by hand in SVG,
// with the average line, the peak dot and a crosshair under the pointer.
import { useMemo, useState } from 'react';
import { rollingWpm, type TestSummary } from './score';
import { msClock, clockText } from './texts';

const WIDTH = 760;
const CURVE_W = 696;
const LEFT = WIDTH - CURVE_W;
const TOP = 14;
const HEIGHT = 96;
const BOTTOM_LABELS = 18;
const LABEL_GAP_PX = 12;

export function chartScale(peakWpm: number, averageWpm: number): number {
  return Math.ceil(Math.max(50, peakWpm, averageWpm) / 25) * 25;
}

export function paceSamples(summary: TestSummary): number[] {
  return Array.from({ length: summary.durationS + 1 }, (_, second) => rollingWpm(summary.marks, second * 1000));
}

export function paceLabel(summary: TestSummary): string {
  const peak = Math.round(summary.peak?.wpm ?? 0);
  const at = summary.peak?.atMs != null ? ` at ${msClock(summary.peak.atMs)}` : '';
  return `Pace over the test: peak ${peak} wpm${at}, average ${Math.round(summary.averageWpm)} wpm`;
}

export function PaceChart({ summary }: { summary: TestSummary }) {
  const samples = useMemo(() => paceSamples(summary), [summary]);
  const [hover, setHover] = useState<number | null>(null);
  const scale = chartScale(summary.peak?.wpm ?? 0, summary.averageWpm);
  const last = Math.max(1, samples.length - 1);
  const x = (second: number) => LEFT + (second / last) * CURVE_W;
  const y = (wpm: number) => TOP + HEIGHT - (Math.min(wpm, scale) / scale) * HEIGHT;
  const curve = samples.map((v, i) => `${i === 0 ? 'M' : 'L'}${x(i).toFixed(1)} ${y(v).toFixed(1)}`).join(' ');
  const area = `${curve} L${x(last).toFixed(1)} ${y(0)} L${x(0).toFixed(1)} ${y(0)} Z`;
  const average = Math.round(summary.averageWpm);
  const avgY = y(summary.averageWpm);
  const peakSecond = summary.peak?.atMs != null ? Math.round(summary.peak.atMs / 1000) : null;
  const header =
    hover === null ? `${average} wpm average` : `${clockText(hover)} · ${Math.round(samples[hover] ?? 0)} wpm`;

  const onMove = (event: React.MouseEvent<SVGSVGElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const px = ((event.clientX - box.left) / Math.max(1, box.width)) * WIDTH;
    setHover(Math.max(0, Math.min(last, Math.round(((px - LEFT) / CURVE_W) * last))));
  };

  return (
    <figure className="tt-pace" data-testid="typing-test-pace">
      <figcaption className="tt-pace-head">
        <span className="tt-caption">PACE · ROLLING 10 S</span>
        <span data-testid="typing-test-pace-header">{header}</span>
      </figcaption>
      <svg
        role="img"
        aria-label={paceLabel(summary)}
        viewBox={`0 0 ${WIDTH} ${TOP + HEIGHT + BOTTOM_LABELS}`}
        width={WIDTH}
        onMouseMove={onMove}
        onMouseLeave={() => setHover(null)}
      >
        {[scale / 2, scale].map((level) => (
          <g key={level}>
            <line x1={LEFT} x2={WIDTH} y1={y(level)} y2={y(level)} className="tt-grid" />
            {Math.abs(y(level) - avgY) >= LABEL_GAP_PX && (
              <text x={LEFT - 6} y={y(level) + 4} textAnchor="end" className="tt-axis">
                {level}
              </text>
            )}
          </g>
        ))}
        <path d={area} className="tt-area" />
        <path d={curve} className="tt-curve" />
        <line x1={LEFT} x2={WIDTH} y1={avgY} y2={avgY} className="tt-avg" />
        <text x={LEFT - 6} y={avgY + 4} textAnchor="end" className="tt-axis tt-axis-avg">
          {`avg ${average}`}
        </text>
        {peakSecond !== null && summary.peak && (
          <g>
            <circle cx={x(peakSecond)} cy={y(summary.peak.wpm)} r={4} className="tt-peak" />
            <text x={x(peakSecond)} y={y(summary.peak.wpm) - 8} textAnchor="middle" className="tt-axis">
              {Math.round(summary.peak.wpm)}
            </text>
          </g>
        )}
        {hover !== null && <line x1={x(hover)} x2={x(hover)} y1={TOP} y2={TOP + HEIGHT} className="tt-cross" />}
        {[0, Math.round(last / 2), last].map((second, i) => (
          <text key={i} x={x(second)} y={TOP + HEIGHT + 14} textAnchor={i === 0 ? 'start' : i === 2 ? 'end' : 'middle'} className="tt-axis">
            {clockText(second)}
          </text>
        ))}
      </svg>
    </figure>
  );
}

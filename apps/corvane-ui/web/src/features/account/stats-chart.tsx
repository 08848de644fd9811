// The words-per-bucket bar chart: an SVG drawn to the measured width, bars growing in on first
// show, a focused or hovered bar darker with its count above it.
import { useEffect, useState } from 'react';
import { useMeasuredWidth } from '../../kit';
import type { Bucket, Grain } from './stats-dates';
import {
  CHART_DEFAULT_WIDTH,
  CHART_HEIGHT,
  CHART_MARGIN,
  axisLabel,
  barAccessibleLabel,
  barGeometry,
  barLabel,
  barTooltip,
  chartScale,
  gridValues,
  labelEvery,
  valueY,
} from './stats-chart-scale';
import { wordCount } from './stats-loading';

export const EMPTY_CHART_TEXT = 'No writing activity in this range yet.';

export function WordsChart({ buckets, grain }: { buckets: readonly Bucket[]; grain: Grain }) {
  const [measure, measured] = useMeasuredWidth<HTMLDivElement>(0);
  const width = measured > 0 ? measured : CHART_DEFAULT_WIDTH;
  const [shown, setShown] = useState(false);
  const [active, setActive] = useState<number | null>(null);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setShown(true));
    return () => cancelAnimationFrame(frame);
  }, []);

  const highest = buckets.reduce((max, b) => Math.max(max, b.words), 0);
  if (buckets.length === 0 || highest === 0) return <p className="qm-stats-empty">{EMPTY_CHART_TEXT}</p>;

  const { top } = chartScale(highest);
  const bars = barGeometry(buckets, width, top);
  const every = labelEvery(buckets.length);
  const right = width - CHART_MARGIN.right;
  return (
    <div ref={measure} className="qm-stats-chart">
      <svg width={width} height={CHART_HEIGHT} viewBox={`0 0 ${width} ${CHART_HEIGHT}`} role="group" aria-label={`Words per ${grain}`}>
        {gridValues(top).map((value, i) => {
          const y = valueY(value, top);
          return (
            <g key={value} aria-hidden="true">
              <line
                x1={CHART_MARGIN.left}
                x2={right}
                y1={y}
                y2={y}
                className="qm-stats-grid"
                strokeWidth={i === 0 ? 1.2 : 0.8}
                strokeDasharray={i === 0 ? undefined : '2 3'}
              />
              <text x={CHART_MARGIN.left - 6} y={y} className="qm-stats-axis" textAnchor="end" dominantBaseline="middle">
                {axisLabel(value)}
              </text>
            </g>
          );
        })}
        {buckets.map((bucket, i) => {
          const bar = bars[i]!;
          const lit = active === i;
          return (
            <g key={bucket.date}>
              <rect
                x={bar.x}
                y={bar.y}
                width={bar.width}
                height={bar.height}
                rx={2}
                className="qm-stats-bar"
                data-active={lit ? 'true' : undefined}
                style={{ transform: shown ? 'scaleY(1)' : 'scaleY(0)', transitionDelay: `${bar.delayMs}ms`, transformOrigin: `${bar.centre}px ${CHART_HEIGHT - CHART_MARGIN.bottom}px` }}
                tabIndex={0}
                role="img"
                aria-label={barAccessibleLabel(bucket, grain)}
                onFocus={() => setActive(i)}
                onBlur={() => setActive((a) => (a === i ? null : a))}
                onMouseEnter={() => setActive(i)}
                onMouseLeave={() => setActive((a) => (a === i ? null : a))}
              >
                <title>{barTooltip(bucket, grain)}</title>
              </rect>
              {lit && (
                <text x={bar.centre} y={bar.y - 4} className="qm-stats-count" textAnchor="middle" aria-hidden="true">
                  {wordCount(bucket.words)}
                </text>
              )}
              {i % every === 0 && (
                <text x={bar.centre} y={CHART_HEIGHT - CHART_MARGIN.bottom + 16} className="qm-stats-axis" textAnchor="middle" aria-hidden="true">
                  {barLabel(bucket.date, grain)}
                </text>
              )}
            </g>
          );
        })}
      </svg>
    </div>
  );
}

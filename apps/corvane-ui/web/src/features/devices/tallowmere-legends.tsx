// The legends the Tallowmere drawing lays over its caps, one key at a time.
import type { ReactElement, ReactNode } from 'react';
import type { Legend } from './key-tables';
import type { Box } from './svg-box';

export const MAX_KEY_HEIGHT = 105;

const LEFT_ALIGNED = new Set(['qwe-tab', 'home-caps', 'zxcv-shift-l']);
const RIGHT_ALIGNED = new Set(['num-backspace', 'home-return', 'zxcv-shift-r']);

export interface LegendKey {
  id: string;
  row: number;
  legend?: Legend;
}

export interface KeyLegendOptions {
  /** null hides the legend; an element replaces it. */
  override?: ReactElement | null;
  selected?: boolean;
  customized?: boolean;
}

/** One key's legend over its box, or null when the key shows none. */
export function renderKeyLegend(key: LegendKey, box: Box, options: KeyLegendOptions = {}): ReactNode {
  const h = Math.min(box.h, MAX_KEY_HEIGHT);
  if (options.override === null) return null;
  if (options.override !== undefined) {
    return (
      <svg key={key.id} x={box.x} y={box.y} width={box.w} height={h} overflow="visible" className="tm-legend-override" data-legend-for={key.id}>
        {options.override}
      </svg>
    );
  }
  if (key.row === 0 || key.id === 'bot-space' || key.legend === undefined) return null;
  const fill = options.selected ? 'var(--qm-primary)' : 'currentColor';
  const outline = options.customized
    ? { stroke: 'currentColor', strokeWidth: 0.012 * h, paintOrder: 'stroke' as const, strokeLinejoin: 'round' as const }
    : {};
  const cx = box.x + box.w / 2;
  if (typeof key.legend === 'object') {
    const size = 0.26 * h;
    return (
      <g key={key.id} className="tm-legend" data-legend-for={key.id} fill={fill} fontSize={size} textAnchor="middle" {...outline}>
        <text x={cx} y={box.y + 0.42 * h} dominantBaseline="central">{key.legend.top}</text>
        <text x={cx} y={box.y + 0.7 * h} dominantBaseline="central">{key.legend.bottom}</text>
      </g>
    );
  }
  const single = [...key.legend].length === 1;
  const size = (single ? 0.32 : 0.22) * h;
  const lines = single ? [key.legend.toUpperCase()] : key.legend.split('\n');
  const anchor = LEFT_ALIGNED.has(key.id) ? 'start' : RIGHT_ALIGNED.has(key.id) ? 'end' : 'middle';
  const x = anchor === 'start' ? box.x + 0.12 * box.w : anchor === 'end' ? box.x + box.w - 0.12 * box.w : cx;
  const pitch = 1.05 * size;
  const first = box.y + h / 2 - ((lines.length - 1) * pitch) / 2;
  return (
    <g key={key.id} className="tm-legend" data-legend-for={key.id} fill={fill} fontSize={size} textAnchor={anchor} {...outline}>
      {lines.map((line, i) => (
        <text key={i} x={x} y={first + i * pitch} dominantBaseline="central">
          {line}
        </text>
      ))}
    </g>
  );
}

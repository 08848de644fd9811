// One keycap drawn on its own: a line outline from the generated keycap drawings and a legend on
// top. The outlines are our own static markup; legends are always text or elements, never markup,
// because they may come from the keyboard or from a host that paired with it.
import type { CSSProperties, ReactNode } from 'react';
import { legendTone, type SlotViewState } from '../connections/slot-view';
import { keycapOutlines } from './drawings/keycap-outlines';
import './keycap.css';

export type KeycapSculpt = 'altgr' | 'focus' | 'homing';
export type KeycapRow = 1 | 2 | 3 | 4;
export type KeycapLegend = string | { top: string; bottom: string } | ReactNode;

export interface KeycapProps {
  legend?: KeycapLegend;
  align?: 'left' | 'center' | 'right';
  /** Height in px. */
  size: number;
  row?: KeycapRow;
  /** Width in key units; the width in px is size × units unless given. */
  units?: number;
  width?: number;
  sculpt?: KeycapSculpt;
  state?: SlotViewState;
}

/** The drawing a cap uses: its sculpt, else its row and width, else its row at one unit, else "2-1". */
export function keycapOutlineName(sculpt: KeycapSculpt | undefined, row: number, units: number): string {
  if (sculpt) return sculpt;
  const exact = `${row}-${units}`;
  if (keycapOutlines[exact]) return exact;
  if (keycapOutlines[`${row}-1`]) return `${row}-1`;
  return '2-1';
}

/** A share of the cap's size, kept to a hundredth of a pixel. */
const part = (share: number, size: number) => Math.round(share * size * 100) / 100;

function isPair(legend: KeycapLegend): legend is { top: string; bottom: string } {
  return typeof legend === 'object' && legend !== null && !Array.isArray(legend) && 'top' in legend && 'bottom' in legend && !('$$typeof' in legend);
}

/** Where the legend sits and how large it is drawn, in px. */
export function legendPlacement(opts: { size: number; width: number; row: number; sculpt?: KeycapSculpt; align: 'left' | 'center' | 'right' }): CSSProperties {
  const { size, width, row, sculpt, align } = opts;
  if (sculpt === 'altgr') {
    return { left: '45%', top: '51%', transform: 'translate(-50%, -50%)', fontSize: part(0.19, size) };
  }
  const pad = align === 'center' ? 0 : part(0.26, size);
  return {
    top: part(row <= 2 ? 0.03 : 0.06, size),
    left: 0,
    right: 0,
    paddingLeft: align === 'left' ? pad : 0,
    paddingRight: align === 'right' ? pad : 0,
    justifyContent: align === 'left' ? 'flex-start' : align === 'right' ? 'flex-end' : 'center',
    maxWidth: width,
  };
}

function LegendText({ legend, size, width }: { legend: KeycapLegend; size: number; width: number }) {
  if (isPair(legend)) {
    return (
      <span className="keycap-legend-pair" style={{ gap: part(0.07, size), fontSize: part(0.22, size) }}>
        <span>{legend.top}</span>
        <span>{legend.bottom}</span>
      </span>
    );
  }
  if (typeof legend === 'string' && [...legend].length === 1) {
    return (
      <span className="keycap-legend-single" style={{ fontSize: part(0.26, size) }}>
        {legend.toUpperCase()}
      </span>
    );
  }
  if (typeof legend === 'string') {
    return (
      <span className="keycap-legend-text" style={{ fontSize: part(0.22, size), maxWidth: part(0.84, width) }}>
        {legend}
      </span>
    );
  }
  return <>{legend}</>;
}

export function Keycap({ legend, align = 'center', size, row = 1, units = 1, width, sculpt, state = 'paired' }: KeycapProps) {
  const px = width ?? size * units;
  const outline = keycapOutlines[keycapOutlineName(sculpt, row, units)]!;
  const tone = legendTone(state);
  return (
    <span className="keycap" data-state={state} data-tone={tone} style={{ width: px, height: size }} aria-hidden="true">
      <svg
        className="keycap-art"
        viewBox={outline.viewBox}
        width={px}
        height={size}
        preserveAspectRatio="none"
        focusable="false"
        dangerouslySetInnerHTML={{ __html: outline.markup }}
      />
      {legend !== undefined && legend !== null && legend !== '' && (
        <span className="keycap-legend" style={legendPlacement({ size, width: px, row, sculpt, align })}>
          <LegendText legend={legend} size={size} width={px} />
        </span>
      )}
    </span>
  );
}

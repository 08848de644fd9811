// The smart Hearthdeck drawing: the shared hearthdeck drawing with its own legend metrics and its
// two selector levers (folder and wifi), each turned to the panel's position.
import { useMemo } from 'react';
import { smartHearthdeckMasterMarkup } from './drawings/smart-hearthdeck-art';
import { HearthdeckDrawing, prepareHearthdeckArt, type HearthdeckArt, type HearthdeckDeviceProps, type LegendMetrics, type PanelState } from './hearthdeck-art';

export const SMART_HEARTHDECK_METRICS: LegendMetrics = {
  centerY: 8.9, insetX: 5, stackOffsetY: 3.1, letterSize: 5.4, stackedSize: 4.5, wordSize: 3.6, arrowCenterY: 16.9, arrowLength: 1.7,
};

let art: HearthdeckArt | null = null;
export function smartHearthdeckArt(): HearthdeckArt {
  art ??= prepareHearthdeckArt(smartHearthdeckMasterMarkup);
  return art;
}

const SELECTORS = [
  { panel: 'folder', name: 'folder', positions: ['A', 'B', 'C'] },
  { panel: 'wifi', name: 'wifi', positions: ['off', 'on', 'new'] },
] as const;

/** The lever's turn for a position 0..2; an unknown position stands in the middle. */
export function leverAngle(position: number | null | undefined): number {
  const p = position === null || position === undefined ? 1 : position;
  return (1 - p) * 28;
}

export function SmartHearthdeckPrintLayer({ art, panel }: { art: HearthdeckArt; panel: PanelState | null | undefined }) {
  return (
    <g className="smart-hearthdeck-print" fill="currentColor">
      {SELECTORS.map((s, k) => {
        const box = art.selectors[k];
        if (!box) return null;
        const cx = box.x + box.w / 2;
        const position = panel?.[s.panel];
        const lever = art.levers[k];
        const spacing = box.w / 2 + 1.7;
        return (
          <g key={s.panel} data-selector-for={s.panel}>
            <text x={cx} y={box.y - 2} fontSize={6} textAnchor="middle" fontWeight="normal">{s.name}</text>
            <g data-panel-labels="">
              {s.positions.map((label, i) => {
                const active = position === i;
                return (
                  <text
                    key={label} x={cx + (i - 1) * spacing} y={box.y + box.h + 5.5} fontSize={4.2} textAnchor="middle"
                    {...(active ? { 'data-active': '' } : {})} fontWeight={active ? 'bold' : 'normal'} opacity={active ? 1 : 0.8}
                  >
                    {label}
                  </text>
                );
              })}
            </g>
            {lever && (
              <path
                data-lever-for={s.panel} d={lever.d} fill="none" stroke="currentColor" strokeWidth={0.7}
                transform={`rotate(${leverAngle(position)} ${lever.pivot[0]} ${lever.pivot[1]})`}
              />
            )}
          </g>
        );
      })}
    </g>
  );
}

export function SmartHearthdeckDevice(props: HearthdeckDeviceProps) {
  const a = useMemo(smartHearthdeckArt, []);
  return (
    <HearthdeckDrawing
      {...props}
      art={a}
      metrics={SMART_HEARTHDECK_METRICS}
      label="Hearthdeck"
      printLayer={<SmartHearthdeckPrintLayer art={a} panel={props.panel} />}
    />
  );
}

export default SmartHearthdeckDevice;

// The Marrowin drawing: the shared hearthdeck drawing with the Marrowin's legend metrics and its
// panel of six buttons (folder A, B, C and wifi off, on, new).
import { useMemo } from 'react';
import { marrowinMasterMarkup } from './drawings/marrowin-art';
import { HearthdeckDrawing, prepareHearthdeckArt, type HearthdeckArt, type HearthdeckDeviceProps, type LegendMetrics, type PanelState } from './hearthdeck-art';
import { panelKeyCode, type PanelName } from './key-tables';

export const MARROWIN_METRICS: LegendMetrics = {
  centerY: 6, insetX: 1.6, stackOffsetY: 2.4, letterSize: 4.6, stackedSize: 3.8, wordSize: 3.1, arrowCenterY: 9.6, arrowLength: 2.6,
};

let art: HearthdeckArt | null = null;
export function marrowinArt(): HearthdeckArt {
  art ??= prepareHearthdeckArt(marrowinMasterMarkup);
  return art;
}

const BUTTONS: readonly { panel: PanelName; index: number; label: string; size: number }[] = [
  { panel: 'folder', index: 0, label: 'A', size: 3 },
  { panel: 'folder', index: 1, label: 'B', size: 3 },
  { panel: 'folder', index: 2, label: 'C', size: 3 },
  { panel: 'wifi', index: 0, label: 'off', size: 3.5 },
  { panel: 'wifi', index: 1, label: 'on', size: 3.5 },
  { panel: 'wifi', index: 2, label: 'new', size: 3.5 },
];

export function MarrowinPrintLayer({ art, heldKeys, panel }: { art: HearthdeckArt; heldKeys: readonly number[]; panel: PanelState | null | undefined }) {
  const held = new Set(heldKeys);
  return (
    <g className="marrowin-print" fill="currentColor">
      <g data-panel-labels="">
        {BUTTONS.map((b, i) => {
          const box = art.buttons[i];
          if (!box) return null;
          const active = panel?.[b.panel] === b.index;
          const cx = box.x + box.w / 2;
          const y = box.y - 1.2;
          return (
            <text
              key={i} x={cx} y={y} fontSize={b.size} textAnchor="middle" {...(active ? { 'data-active': '' } : {})}
              fontWeight={active ? 'bold' : 'normal'} opacity={active ? 1 : 0.8}
              transform={`translate(${cx} ${y}) scale(1 ${box.h / box.w}) translate(${-cx} ${-y})`}
            >
              {b.label}
            </text>
          );
        })}
      </g>
      {(['folder', 'wifi'] as const).map((name, k) => {
        const first = art.buttons[k * 3];
        return first ? <text key={name} x={first.x - 2} y={first.y + first.h / 2} fontSize={3} textAnchor="end" dominantBaseline="central" fontWeight="normal">{name}</text> : null;
      })}
      {BUTTONS.map((b, i) => {
        const box = art.buttons[i];
        const code = panelKeyCode(b.panel, b.index);
        if (!box || code === undefined || !held.has(code)) return null;
        return <ellipse key={i} data-held-button={code} cx={box.x + box.w / 2} cy={box.y + box.h / 2} rx={box.w / 2} ry={box.h / 2} opacity={0.3} />;
      })}
    </g>
  );
}

export function MarrowinDevice(props: HearthdeckDeviceProps) {
  const a = useMemo(marrowinArt, []);
  return (
    <HearthdeckDrawing
      {...props}
      art={a}
      metrics={MARROWIN_METRICS}
      label="Marrowin"
      printLayer={<MarrowinPrintLayer art={a} heldKeys={props.heldKeys ?? []} panel={props.panel} />}
    />
  );
}

export default MarrowinDevice;

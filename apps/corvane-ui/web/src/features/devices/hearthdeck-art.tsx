// What the Marrowin and smart Hearthdeck drawings share: reading a master art into its caps,
// status strip, screen glass and panel, the legends of the writing-device key table, held keys,
// the status readout, the writing mirror and the remap targets. Each model adds its own metrics
// and print layer (marrowin-device.tsx, smart-hearthdeck-device.tsx).
import { useId, useMemo, type KeyboardEvent, type ReactNode } from 'react';
import { layoutHearthdeckMirror, HEARTHDECK_SCREEN_WIDTH, type WritingSize } from './hearthdeck-layout';
import { usShifted, writingDeviceKeys, type WritingDeviceKey } from './key-tables';
import { formatSessionTime } from './session-time';
import { parseQuad, type Box } from './svg-box';
import './devices.css';

export interface HearthdeckCap {
  code: number;
  box: Box;
  /** The transform that places the face's own coordinates (origin at its top left). */
  face: string;
  outline: string;
}

export interface HearthdeckArt {
  markup: string;
  viewBox: string;
  caps: readonly HearthdeckCap[];
  status: Box | null;
  glass: Box | null;
  buttons: readonly Box[];
  selectors: readonly Box[];
  levers: readonly { d: string; pivot: [number, number] }[];
}

export interface LegendMetrics {
  centerY: number;
  insetX: number;
  stackOffsetY: number;
  letterSize: number;
  stackedSize: number;
  wordSize: number;
  arrowCenterY: number;
  arrowLength: number;
}

export interface WritingScreen {
  wordCount?: number | null;
  sessionSeconds?: number | null;
}

export interface Writing {
  text: string;
  size: WritingSize;
}

export interface PanelState {
  folder?: number | null;
  wifi?: number | null;
}

export interface HearthdeckDeviceProps {
  ghosted?: boolean;
  style?: React.CSSProperties;
  heldKeys?: readonly number[];
  screen?: WritingScreen | null;
  onRemapKey?: (code: number) => void;
  panel?: PanelState | null;
  writing?: Writing | null;
}

const LEFT_WORDS = new Set([23, 66, 50, 37]);
const RIGHT_WORDS = new Set([36, 62, 105]);
const ARROWS: Readonly<Record<number, number>> = { 25: 0, 40: 90, 39: 180, 38: 270 };

/** Reads a master art once: its caps in table order and its marked boxes; the displayed copy loses the cap data and the levers. */
export function prepareHearthdeckArt(markup: string, parser: DOMParser = new DOMParser(), serializer: XMLSerializer = new XMLSerializer()): HearthdeckArt {
  const doc = parser.parseFromString(markup, 'image/svg+xml');
  const root = doc.documentElement;
  if (root.localName !== 'svg' || doc.querySelector('parsererror')) throw new Error('the writing-device art is not SVG markup');
  const byCode = new Map<number, HearthdeckCap>();
  for (const el of Array.from(root.querySelectorAll('[data-box][data-face][data-outline]'))) {
    const code = Number(el.getAttribute('data-key-code'));
    const box = parseQuad(el.getAttribute('data-box'));
    if (!Number.isInteger(code) || !box) continue;
    byCode.set(code, { code, box, face: el.getAttribute('data-face')!, outline: el.getAttribute('data-outline')! });
    for (const name of ['data-box', 'data-face', 'data-outline']) el.removeAttribute(name);
  }
  const caps = writingDeviceKeys.flatMap((k) => byCode.get(k.code) ?? []);
  const quads = (attr: string) => Array.from(root.querySelectorAll(`[${attr}]`)).flatMap((el) => parseQuad(el.getAttribute(attr)) ?? []);
  const levers = Array.from(root.querySelectorAll('[data-lever]')).flatMap((el) => {
    const [x, y] = (el.getAttribute('data-lever') ?? '').trim().split(/[\s,]+/).map(Number);
    el.remove();
    return Number.isFinite(x) && Number.isFinite(y) ? [{ d: el.getAttribute('d') ?? '', pivot: [x!, y!] as [number, number] }] : [];
  });
  root.removeAttribute('width');
  root.removeAttribute('height');
  for (const el of Array.from(root.querySelectorAll('[id]'))) el.removeAttribute('id');
  return {
    markup: serializer.serializeToString(root),
    viewBox: root.getAttribute('viewBox') ?? '0 0 100 100',
    caps,
    status: quads('data-status')[0] ?? null,
    glass: quads('data-screen')[0] ?? null,
    buttons: quads('data-button'),
    selectors: quads('data-selector'),
    levers,
  };
}

/** The arrow under a legend: a head 0.42 L long and 0.6 L wide on a shaft 0.14 L wide, pointing up before rotation. */
export function arrowPath(cx: number, cy: number, length: number): string {
  const L = length;
  const top = cy - L / 2;
  const headEnd = top + 0.42 * L;
  const r = (v: number) => Math.round(v * 1000) / 1000;
  return `M${r(cx)} ${r(top)}L${r(cx + 0.3 * L)} ${r(headEnd)}H${r(cx + 0.07 * L)}V${r(cy + L / 2)}H${r(cx - 0.07 * L)}V${r(headEnd)}H${r(cx - 0.3 * L)}Z`;
}

/** The legend of one key in its face's own coordinates, or null (the space bar). */
export function hearthdeckLegend(key: WritingDeviceKey, faceWidth: number, m: LegendMetrics): ReactNode {
  if (key.code === 65) return null;
  if (key.label !== undefined) {
    const anchor = LEFT_WORDS.has(key.code) ? 'start' : RIGHT_WORDS.has(key.code) ? 'end' : 'middle';
    const x = anchor === 'start' ? m.insetX : anchor === 'end' ? faceWidth - m.insetX : faceWidth / 2;
    return <text x={x} y={m.centerY} fontSize={m.wordSize} textAnchor={anchor} dominantBaseline="central">{key.label}</text>;
  }
  if (key.us === undefined) return null;
  const shifted = usShifted(key.us);
  const cx = faceWidth / 2;
  if (shifted !== undefined) {
    return (
      <>
        <text x={cx} y={m.centerY - m.stackOffsetY} fontSize={m.stackedSize} textAnchor="middle" dominantBaseline="central">{shifted}</text>
        <text x={cx} y={m.centerY + m.stackOffsetY} fontSize={m.stackedSize} textAnchor="middle" dominantBaseline="central">{key.us}</text>
      </>
    );
  }
  const angle = ARROWS[key.code];
  return (
    <>
      <text x={cx} y={m.centerY} fontSize={m.letterSize} textAnchor="middle" dominantBaseline="central">{key.us.toUpperCase()}</text>
      {angle !== undefined && (
        <path d={arrowPath(cx, m.arrowCenterY, m.arrowLength)} transform={`rotate(${angle} ${cx} ${m.arrowCenterY})`} data-arrow={angle} />
      )}
    </>
  );
}

/** How a writing-device key is named to assistive technology. */
export function writingKeyName(key: WritingDeviceKey): string {
  if (key.label !== undefined) return key.label;
  return key.us !== undefined ? key.us.toUpperCase() : key.name;
}

const numberFormat = new Intl.NumberFormat();

export function StatusReadout({ strip, screen }: { strip: Box; screen: WritingScreen }) {
  const h = strip.h;
  const words = screen.wordCount === null || screen.wordCount === undefined ? '\u2014' : numberFormat.format(screen.wordCount);
  return (
    <g data-status-readout="" fill="currentColor">
      <text x={strip.x + 0.45 * h} y={strip.y + 0.66 * h}>
        <tspan fontSize={0.46 * h} fontWeight="bold">{words}</tspan>
        <tspan fontSize={0.22 * h} dx={0.12 * h}>words</tspan>
      </text>
      <text x={strip.x + strip.w - 0.45 * h} y={strip.y + 0.66 * h} fontSize={0.34 * h} textAnchor="end">{formatSessionTime(screen.sessionSeconds)}</text>
    </g>
  );
}

export function HearthdeckMirror({ glass, writing }: { glass: Box; writing: Writing }) {
  const layout = useMemo(() => layoutHearthdeckMirror(writing.text, writing.size), [writing.text, writing.size]);
  const { view, fontSize } = layout.screen;
  const scale = glass.w / HEARTHDECK_SCREEN_WIDTH;
  const clipId = `hd-clip-${useId().replace(/[^A-Za-z0-9_-]/g, '')}`;
  return (
    <g data-screen-writing={writing.size} transform={`translate(${glass.x} ${glass.y}) scale(${scale})`}>
      <clipPath id={clipId}>
        <rect x={view.x} y={view.y} width={view.w} height={view.h} />
      </clipPath>
      <g clipPath={`url(#${clipId})`} fill="currentColor">
        {layout.lines.map((line, i) => (
          <text key={i} className="device-mirror-text" x={view.x} y={line.baseline} fontSize={fontSize} {...(line.width > 0 ? { textLength: line.width, lengthAdjust: 'spacing' } : {})}>
            {line.text.replace(/ +$/, '')}
          </text>
        ))}
        <rect data-caret="" x={layout.caret.x} y={layout.caret.y} width={layout.caret.w} height={layout.caret.h} />
      </g>
    </g>
  );
}

export interface HearthdeckDrawingProps extends HearthdeckDeviceProps {
  art: HearthdeckArt;
  metrics: LegendMetrics;
  label: string;
  /** The model's print layer: only drawn when not ghosted. */
  printLayer: ReactNode;
}

export function HearthdeckDrawing({ art, metrics, label, printLayer, ghosted = false, style, heldKeys = [], screen, onRemapKey, writing }: HearthdeckDrawingProps) {
  const held = new Set(heldKeys);
  const keys = new Map(writingDeviceKeys.map((k) => [k.code, k]));
  const remap = (code: number) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onRemapKey?.(code);
    }
  };
  const interactive = !ghosted && onRemapKey !== undefined;
  return (
    <div
      className="device-cad"
      style={{ ...style, color: ghosted ? 'var(--qm-device-ghost)' : 'var(--qm-device-ink)' }}
      {...(interactive ? { role: 'group' } : { role: 'img' })}
      aria-label={label}
    >
      <div aria-hidden="true" dangerouslySetInnerHTML={{ __html: art.markup }} />
      <svg className="device-overlay" viewBox={art.viewBox} {...(interactive ? {} : { 'aria-hidden': true })}>
        {!ghosted && (
          <g fill="currentColor" opacity={0.3}>
            {art.caps.filter((c) => held.has(c.code)).map((c) => <path key={c.code} data-held={c.code} d={c.outline} />)}
          </g>
        )}
        <g fill="currentColor" fontWeight="bold" aria-hidden="true">
          {art.caps.map((cap) => {
            const key = keys.get(cap.code);
            const legend = key ? hearthdeckLegend(key, cap.box.w, metrics) : null;
            return legend === null ? null : <g key={cap.code} data-legend-for={cap.code} transform={cap.face}>{legend}</g>;
          })}
        </g>
        {!ghosted && printLayer}
        {!ghosted && screen && art.status && <StatusReadout strip={art.status} screen={screen} />}
        {!ghosted && writing && art.glass && <HearthdeckMirror glass={art.glass} writing={writing} />}
        {interactive && art.caps.filter((c) => keys.get(c.code)?.remappable).map((c) => (
          <path
            key={c.code} className="hd-remap" data-remap={c.code} d={c.outline} role="button" tabIndex={0}
            aria-label={writingKeyName(keys.get(c.code)!)} onClick={() => onRemapKey!(c.code)} onKeyDown={remap(c.code)}
          />
        ))}
      </svg>
    </div>
  );
}


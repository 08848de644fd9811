// The Nimbo drawing: its master art with highlight, hover and legend marks toggled on the art's
// own elements, legends laid over keys the user changed, and the screen (the writing mirror, or
// the word count and session time).
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { nimboArtMarkup } from './drawings/nimbo-art';
import type { WritingSize } from './hearthdeck-layout';
import { keyDisplayName, nimboKeys, writingDeviceKey, type NimboKey } from './key-tables';
import { layoutNimboMirror, NIMBO_SCREEN_W } from './nimbo-layout';
import { formatSessionTime } from './session-time';
import { parseQuad, type Box } from './svg-box';
import './devices.css';

export const NIMBO_VIEWBOX = '127.75 305.22 340.12 231.18';
export const NIMBO_SCREEN: Box = { x: 218.5, y: 322.8, w: 158.6, h: 24.8 };
const MAX_KEY_H = 18.8;

export interface NimboDeviceProps {
  width?: number | string;
  style?: CSSProperties;
  ghosted?: boolean;
  onKeyClick?: (keyId: string) => void;
  highlightKeys?: ReadonlySet<string>;
  legends?: Readonly<Record<string, string>>;
  screen?: { wordCount?: number | null; sessionSeconds?: number | null } | null;
  writing?: { text: string; size: WritingSize } | null;
}

interface PreparedNimbo {
  markup: string;
  boxes: ReadonlyMap<string, Box>;
}

let prepared: PreparedNimbo | null = null;

/** The key boxes from the art, and the art without ids (a page may show two Nimbos). */
export function preparedNimbo(): PreparedNimbo {
  if (prepared) return prepared;
  const doc = new DOMParser().parseFromString(nimboArtMarkup, 'image/svg+xml');
  const boxes = new Map<string, Box>();
  for (const g of Array.from(doc.querySelectorAll('.nimbo-cap[data-key-id]'))) {
    const box = parseQuad(g.getAttribute('data-box'));
    if (box) boxes.set(g.getAttribute('data-key-id')!, box);
  }
  for (const el of Array.from(doc.querySelectorAll('[id]'))) el.removeAttribute('id');
  prepared = { markup: new XMLSerializer().serializeToString(doc.documentElement), boxes };
  return prepared;
}

/** The size of an overlaid legend: one character large, longer text small enough to fit. */
export function nimboLegendSize(text: string, box: Box): number {
  const h = Math.min(box.h, MAX_KEY_H);
  const length = [...text].length;
  return length === 1 ? 0.36 * h : Math.min(0.24 * h, (0.86 * box.w) / (length * 0.62));
}

/** A key's name for assistive technology: its legend, else the word the key table gives its code ("space"). */
export function nimboKeyName(key: NimboKey): string {
  if (key.legend !== undefined) return keyDisplayName(key);
  return writingDeviceKey(key.code)?.label ?? key.id;
}

const numberFormat = new Intl.NumberFormat();

function Readout({ screen }: { screen: NonNullable<NimboDeviceProps['screen']> }) {
  const s = NIMBO_SCREEN;
  const y = s.y + 0.58 * s.h;
  const words = screen.wordCount === null || screen.wordCount === undefined ? '\u2014' : numberFormat.format(screen.wordCount);
  return (
    <g className="nimbo-readout" fill="currentColor">
      <text x={s.x + 5} y={y}>
        <tspan fontSize={9.5} fontWeight="bold">{words}</tspan>
        <tspan fontSize={4.6} dx={2}>words</tspan>
      </text>
      <text x={s.x + s.w - 5} y={y} fontSize={7} textAnchor="end">{formatSessionTime(screen.sessionSeconds)}</text>
    </g>
  );
}

function Mirror({ writing }: { writing: NonNullable<NimboDeviceProps['writing']> }) {
  const m = useMemo(() => layoutNimboMirror(writing.text, writing.size), [writing.text, writing.size]);
  const s = NIMBO_SCREEN;
  return (
    <g data-screen-writing={writing.size} transform={`translate(${s.x} ${s.y}) scale(${s.w / NIMBO_SCREEN_W})`} fill="currentColor">
      {m.rows.map((row, i) => (
        <text key={i} className="device-mirror-text" x={row.xs.join(' ')} y={row.y} fontSize={m.fontSize}>{row.text}</text>
      ))}
      {m.caret && <rect data-caret="" x={m.caret.x} y={m.caret.y} width={m.caret.w} height={m.caret.h} />}
    </g>
  );
}

export function NimboDevice({ width = '100%', style, ghosted = false, onKeyClick, highlightKeys, legends, screen, writing }: NimboDeviceProps) {
  const { markup, boxes } = preparedNimbo();
  const artRef = useRef<HTMLDivElement>(null);
  const [hover, setHover] = useState<string | null>(null);
  const clickable = onKeyClick !== undefined && !ghosted;

  useLayoutEffect(() => {
    const art = artRef.current;
    if (!art) return;
    for (const el of Array.from(art.querySelectorAll('[data-key-id]'))) {
      const id = el.getAttribute('data-key-id')!;
      el.classList.toggle('nimbo-highlight', highlightKeys?.has(id) ?? false);
      el.classList.toggle('nimbo-hover', id === hover);
    }
    for (const el of Array.from(art.querySelectorAll('[data-legend-for]'))) {
      el.classList.toggle('nimbo-legend-overridden', legends !== undefined && Object.hasOwn(legends, el.getAttribute('data-legend-for')!));
    }
  }, [highlightKeys, legends, hover]);

  const onKeyDown = (id: string) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onKeyClick?.(id);
    }
  };

  return (
    <div
      className="device-cad nimbo-device"
      style={{ width, ...style, color: ghosted ? 'var(--qm-device-ghost)' : 'var(--qm-device-ink)' }}
      {...(clickable ? { role: 'group' } : { role: 'img' })}
      aria-label="Nimbo"
    >
      <div ref={artRef} aria-hidden="true" dangerouslySetInnerHTML={useMemo(() => ({ __html: markup }), [markup])} />
      <svg className="device-overlay" viewBox={NIMBO_VIEWBOX} {...(clickable ? {} : { 'aria-hidden': true })}>
        <g aria-hidden="true" fontWeight="bold">
          {legends && Object.entries(legends).map(([id, text]) => {
            const box = boxes.get(id);
            if (!box || text === '') return null;
            const h = Math.min(box.h, MAX_KEY_H);
            return (
              <text
                key={id} data-legend-overlay={id} x={box.x + box.w / 2} y={box.y + h / 2} fontSize={nimboLegendSize(text, box)}
                textAnchor="middle" dominantBaseline="central" fill={highlightKeys?.has(id) ? 'var(--qm-primary)' : 'currentColor'}
              >
                {text}
              </text>
            );
          })}
        </g>
        {!ghosted && writing ? <Mirror writing={writing} /> : screen ? <Readout screen={screen} /> : null}
        {clickable && nimboKeys.map((key) => {
          const box = boxes.get(key.id);
          if (!box) return null;
          return (
            <rect
              key={key.id} className="nimbo-hit" data-hit-key={key.id} x={box.x - 0.2} y={box.y - 0.2} width={box.w + 0.4} height={Math.min(box.h, MAX_KEY_H) + 0.4}
              role="button" tabIndex={0} aria-label={nimboKeyName(key)}
              onClick={() => onKeyClick!(key.id)} onKeyDown={onKeyDown(key.id)}
              onPointerEnter={() => setHover(key.id)} onPointerLeave={() => setHover((h) => (h === key.id ? null : h))}
              onFocus={() => setHover(key.id)} onBlur={() => setHover((h) => (h === key.id ? null : h))}
            />
          );
        })}
      </svg>
    </div>
  );
}

export default NimboDevice;

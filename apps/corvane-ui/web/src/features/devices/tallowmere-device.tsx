// The Tallowmere keyboard drawing: the prepared art, and over it held keys, legends, the drum
// digits and the knob's marks. Selection, hover, presses and customised keys are class toggles
// on the art's own elements, so the art's markup is set once per drawing and never re-rendered.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent, type ReactElement } from 'react';
import { heldKeyOutlines } from './drawings/tallowmere-art';
import { AUX_CONTROLS, TIMER_DRUM_CENTRES, WORDOMETER_DRUM_CENTRES } from './aux-controls';
import { litDigitColour, timerDigits, wordometerDigits } from './drum-digits';
import { keyDisplayName, tallowmereKeys, type TallowmereKey } from './key-tables';
import { KnobMark, type KnobDirection } from './knob-marks';
import { TALLOWMERE_CHASSIS_FREE_VIEWBOX, TALLOWMERE_VIEWBOX } from './prepare-tallowmere';
import type { Box } from './svg-box';
import { MAX_KEY_HEIGHT, renderKeyLegend } from './tallowmere-legends';
import { preparedTallowmere } from './tallowmere-prepared';
import './devices.css';

export type { KnobDirection } from './knob-marks';

export interface TallowmereDeviceProps {
  width?: number | string;
  hideChassis?: boolean;
  hideQuillmoorLogo?: boolean;
  hideTallowmereLogo?: boolean;
  selectedKeyId?: string | null;
  selectedAuxId?: string | null;
  onSelectKey?: (key: TallowmereKey) => void;
  onSelectAux?: (auxId: string) => void;
  glyphOverrides?: Readonly<Record<string, ReactElement | null>>;
  heldKeyIds?: readonly string[];
  heldKeyColor?: string;
  heldKeyOpacity?: number;
  heldAuxIds?: readonly string[];
  ghosted?: boolean;
  timerValue?: string;
  wordometerValue?: number;
  timerLitColor?: string | null;
  wordometerLitColor?: string | null;
  pressedAuxId?: string | null;
  knobActuation?: KnobDirection | null;
  knobCoverage?: readonly KnobDirection[];
  customizedKeyIds?: readonly string[];
  legendStyle?: 'printed' | 'ghost';
}

/** The key boxes of the drawing, by key id, in the drawing's units. */
export function tallowmereKeyBoxes(): ReadonlyMap<string, Box> {
  return preparedTallowmere().keyBoxes;
}

/** The prepared art (without ids) for the full or the chassis-free view. */
export function tallowmereArtMarkup(hideChassis = false): string {
  const p = preparedTallowmere();
  return hideChassis ? p.chassisFreeMarkup : p.markup;
}

export { renderKeyLegend } from './tallowmere-legends';

const EMPTY: readonly string[] = [];
const htmlOf = new Map<string, { __html: string }>();
function html(markup: string): { __html: string } {
  let v = htmlOf.get(markup);
  if (!v) htmlOf.set(markup, (v = { __html: markup }));
  return v;
}

function markedId(el: Element): string | null {
  return el.getAttribute('data-key-id') ?? el.getAttribute('data-aux-id') ?? el.getAttribute('data-glyph-for');
}

const HeldLayer = memo(function HeldLayer({ keyBoxes, auxBoxes, color, opacity }: { keyBoxes: ReadonlyMap<string, Box>; auxBoxes: ReadonlyMap<string, Box>; color: string; opacity: number }) {
  return (
    <g className="tm-held-layer" fill={color} fillOpacity={opacity}>
      {[...keyBoxes].map(([id, b]) => {
        const outline = heldKeyOutlines[id as keyof typeof heldKeyOutlines];
        if (outline) return <path key={id} className="tm-held" data-held-for={id} d={outline} />;
        const h = Math.min(b.h, MAX_KEY_HEIGHT) - 8;
        return <rect key={id} className="tm-held" data-held-for={id} x={b.x + 4} y={b.y + 4} width={Math.max(0, b.w - 8)} height={Math.max(0, h)} rx={6} />;
      })}
      {[...auxBoxes].map(([id, b]) => (
        <ellipse key={id} className="tm-held" data-held-aux={id} cx={b.x + b.w / 2} cy={b.y + b.h / 2} rx={Math.max(0, b.w / 2 - 2)} ry={Math.max(0, b.h / 2 - 2)} />
      ))}
    </g>
  );
});

const LegendLayer = memo(function LegendLayer(props: { keyBoxes: ReadonlyMap<string, Box>; overrides: TallowmereDeviceProps['glyphOverrides']; selectedKeyId: string | null; customized: readonly string[]; ghost: boolean }) {
  const custom = new Set(props.customized);
  const out = [];
  for (const key of tallowmereKeys) {
    const box = props.keyBoxes.get(key.id);
    if (!box) continue;
    const hasOverride = props.overrides !== undefined && Object.hasOwn(props.overrides, key.id);
    const legend = renderKeyLegend(key, box, {
      ...(hasOverride ? { override: props.overrides![key.id] ?? null } : {}),
      selected: key.id === props.selectedKeyId,
      customized: custom.has(key.id),
    });
    if (legend === null) continue;
    out.push(props.ghost && !custom.has(key.id) ? <g key={key.id} className="tm-ghost-legend">{legend}</g> : legend);
  }
  return <g className="tm-legends">{out}</g>;
});

const Drum = memo(function Drum({ centres, digits, lit }: { centres: { xs: readonly number[]; y: number }; digits: string; lit: string | null | undefined }) {
  const colour = lit ? litDigitColour(lit) : 'currentColor';
  return (
    <g className="tm-drum" data-lit={lit ? 'true' : 'false'}>
      {lit && centres.xs.map((x, i) => <rect key={i} x={x - 20.5} y={centres.y - 12.5} width={41} height={25} rx={3} fill={lit} opacity={0.85} />)}
      {centres.xs.map((x, i) => (
        <text key={i} x={x} y={centres.y} fontSize={26} fontWeight="bold" textAnchor="middle" dominantBaseline="central" fill={colour}>
          {digits[i]}
        </text>
      ))}
    </g>
  );
});

export function TallowmereDevice(props: TallowmereDeviceProps) {
  const {
    width = '100%', hideChassis = false, hideQuillmoorLogo = false, hideTallowmereLogo = false,
    selectedKeyId = null, selectedAuxId = null, onSelectKey, onSelectAux, glyphOverrides,
    heldKeyIds = EMPTY, heldKeyColor = 'var(--qm-base-text-strong)', heldKeyOpacity = 0.12, heldAuxIds = EMPTY,
    ghosted = false, timerValue = '12:34', wordometerValue = 1234, timerLitColor, wordometerLitColor,
    pressedAuxId = null, knobActuation = null, knobCoverage = EMPTY as readonly KnobDirection[], customizedKeyIds = EMPTY, legendStyle = 'printed',
  } = props;
  const prepared = preparedTallowmere();
  const artRef = useRef<HTMLDivElement>(null);
  const overlayRef = useRef<SVGSVGElement>(null);
  const [hover, setHover] = useState<string | null>(null);
  const interactive = onSelectKey !== undefined || onSelectAux !== undefined;
  const viewBox = hideChassis ? TALLOWMERE_CHASSIS_FREE_VIEWBOX : TALLOWMERE_VIEWBOX;

  useEffect(() => setHover(null), [onSelectKey, onSelectAux]);

  const overrideIds = useMemo(() => new Set(Object.keys(glyphOverrides ?? {})), [glyphOverrides]);
  const customized = useMemo(() => new Set(customizedKeyIds), [customizedKeyIds]);

  useLayoutEffect(() => {
    const art = artRef.current;
    if (!art) return;
    for (const el of Array.from(art.querySelectorAll('[data-key-id],[data-aux-id],[data-glyph-for]'))) {
      const id = markedId(el);
      const glyph = el.getAttribute('data-glyph-kind') === 'glyph';
      const cl = el.classList;
      cl.toggle('tm-selected', id !== null && (id === selectedKeyId || id === selectedAuxId));
      cl.toggle('tm-glyph-overridden', glyph && id !== null && overrideIds.has(id));
      cl.toggle('tm-pressed', el.hasAttribute('data-aux-id') && id === pressedAuxId);
      cl.toggle('tm-customized', (glyph || el.hasAttribute('data-key-id')) && id !== null && customized.has(id));
      cl.toggle('tm-hover', (el.hasAttribute('data-key-id') || el.hasAttribute('data-aux-id')) && id !== null && id === hover);
    }
  }, [selectedKeyId, selectedAuxId, overrideIds, pressedAuxId, customized, hover, hideChassis]);

  const heldNodes = useRef<Element[] | null>(null);
  useLayoutEffect(() => {
    const layer = overlayRef.current;
    if (!layer) return;
    const keys = new Set(heldKeyIds);
    const aux = new Set(heldAuxIds);
    heldNodes.current ??= Array.from(layer.querySelectorAll('.tm-held'));
    for (const el of heldNodes.current) {
      const key = el.getAttribute('data-held-for');
      el.classList.toggle('tm-held-on', key !== null ? keys.has(key) : aux.has(el.getAttribute('data-held-aux') ?? ''));
    }
  }, [heldKeyIds, heldAuxIds]);

  const activate = useCallback((kind: 'key' | 'aux', id: string) => {
    if (kind === 'key') {
      const key = tallowmereKeys.find((k) => k.id === id);
      if (key) onSelectKey?.(key);
    } else onSelectAux?.(id);
  }, [onSelectKey, onSelectAux]);

  const onKeyDown = (kind: 'key' | 'aux', id: string) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      activate(kind, id);
    }
  };

  const classes = ['tm-device'];
  if (hideChassis) classes.push('tm-hide-chassis');
  if (hideQuillmoorLogo) classes.push('tm-hide-quillmoor');
  if (hideTallowmereLogo) classes.push('tm-hide-tallowmere');
  if (legendStyle === 'ghost') classes.push('tm-ghost-legends');
  const style: CSSProperties = { width, color: ghosted ? 'var(--qm-device-ghost)' : 'var(--qm-base-text-strong)' };
  const knobBox = prepared.auxBoxes.get('knob');

  return (
    <div className={classes.join(' ')} style={style} {...(interactive ? { role: 'group' } : { role: 'img' })} aria-label="Tallowmere keyboard">
      <div className="tm-art" ref={artRef} aria-hidden="true" dangerouslySetInnerHTML={html(hideChassis ? prepared.chassisFreeMarkup : prepared.markup)} />
      <svg className="tm-overlay" ref={overlayRef} viewBox={viewBox} aria-hidden="true">
        <HeldLayer keyBoxes={prepared.keyBoxes} auxBoxes={prepared.auxBoxes} color={heldKeyColor} opacity={heldKeyOpacity} />
        <LegendLayer keyBoxes={prepared.keyBoxes} overrides={glyphOverrides} selectedKeyId={selectedKeyId} customized={customizedKeyIds} ghost={legendStyle === 'ghost'} />
        <Drum centres={TIMER_DRUM_CENTRES} digits={timerDigits(timerValue).join('')} lit={timerLitColor} />
        <Drum centres={WORDOMETER_DRUM_CENTRES} digits={wordometerDigits(wordometerValue).join('')} lit={wordometerLitColor} />
        {knobBox && knobCoverage.map((d) => <KnobMark key={`cover-${d}`} box={knobBox} direction={d} color="var(--qm-success)" opacity={0.5} />)}
        {knobBox && knobActuation && <KnobMark box={knobBox} direction={knobActuation} color="var(--qm-primary)" />}
      </svg>
      {interactive && (
        <svg className="tm-hits" viewBox={viewBox}>
          {onSelectKey && tallowmereKeys.map((key) => {
            const b = prepared.keyBoxes.get(key.id);
            if (!b) return null;
            return (
              <rect
                key={key.id} className="tm-hit" data-hit-key={key.id} x={b.x} y={b.y} width={b.w} height={Math.min(b.h, MAX_KEY_HEIGHT)}
                role="button" tabIndex={0} aria-label={keyDisplayName(key)} aria-pressed={key.id === selectedKeyId}
                onClick={() => activate('key', key.id)} onKeyDown={onKeyDown('key', key.id)}
                onPointerEnter={() => setHover(key.id)} onPointerLeave={() => setHover((h) => (h === key.id ? null : h))}
                onFocus={() => setHover(key.id)} onBlur={() => setHover((h) => (h === key.id ? null : h))}
              />
            );
          })}
          {onSelectAux && AUX_CONTROLS.filter((c) => prepared.auxBoxes.has(c.id)).map((c) => {
            const b = prepared.auxBoxes.get(c.id)!;
            return (
              <rect
                key={c.id} className="tm-hit" data-hit-aux={c.id} x={b.x} y={b.y} width={b.w} height={b.h}
                role="button" tabIndex={0} aria-label={c.name} aria-pressed={c.id === selectedAuxId}
                onClick={() => activate('aux', c.id)} onKeyDown={onKeyDown('aux', c.id)}
                onPointerEnter={() => setHover(c.id)} onPointerLeave={() => setHover((h) => (h === c.id ? null : h))}
                onFocus={() => setHover(c.id)} onBlur={() => setHover((h) => (h === c.id ? null : h))}
              />
            );
          })}
        </svg>
      )}
    </div>
  );
}

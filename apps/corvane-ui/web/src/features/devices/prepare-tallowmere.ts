// Turns the Tallowmere line art into the drawing's art: black in any of the CAD tool's spellings
// follows the text colour, every cap, control, glyph and marking is tagged with the key it
// belongs to, printed legends the drawing lays itself are hidden, and the homing bars are
// grouped with their keys. Runs once per page load (see tallowmere-prepared.ts).
import type { Legend } from './key-tables';
import { boxOf, type Box } from './svg-box';

export interface DrawingKey {
  id: string;
  name?: string;
  legend?: Legend;
}

export const TALLOWMERE_VIEWBOX = '550 370 2230 1235';
export const TALLOWMERE_CHASSIS_FREE_VIEWBOX = '580 388 2086 930';

export const KEY_ROW_GROUPS = [
  'Function_Row_Keycaps_x5F_R4',
  'Row_4_Keycaps',
  'Row_3_Keycaps',
  'Row_2_Keycaps',
  'Row_1_Keycaps',
  'Bottom_Row_1_Keycaps',
] as const;

export const AUX_ELEMENTS: ReadonlyArray<readonly [string, string]> = [
  ['Knob', 'knob'],
  ['Timer_Start_Stop_Button', 'timer-start-stop'],
  ['Timer_Reset_Button', 'timer-reset'],
  ['Wordometer_Start_Stop_Button', 'wordometer-start-stop'],
  ['Wordometer_Manual_Reset', 'wordometer-reset'],
];

const FUNCTION_GLYPHS = [
  'Escape_Glyph', 'Back_Glyph', 'Forward_Glyph', 'Find_Glyph', 'Replace_Glyph', 'Reload_Glyph', 'Top_Glyph',
  'Bottom_Glyph', 'Up_Para_Glyph', 'Down_Para_Glyph', 'Print_Glyph', 'Undo_Glyph', 'Redo_Glyph', 'DND_Glyph',
  'Zap_Glyph', 'Pow_Glyph', 'Bam_Glyph',
];
const ARROW_GLYPHS: ReadonlyArray<readonly [string, string]> = [
  ['Up_Arrow', 'nav-up'], ['Down_Arrow', 'nav-down'], ['Left_Arrow', 'nav-left'], ['Right_Arrow', 'nav-right'],
];
const FRONT_MARKS = ['Escape', 'Back', 'Forward', 'Find', 'Replace', 'Reload', 'Top', 'Bottom', 'Up Para', 'Dn Para', 'Print', 'Undo', 'Redo', 'DND', 'Zap', 'Pow', 'Bam'];
const TRANSPORT_MARKS: ReadonlyArray<readonly [string, string]> = [['USB', 'num-grave'], ['Host 1', 'num-1'], ['Host 2', 'num-2'], ['Host 3', 'num-3']];
const WORD_LEGENDS = [
  'Tab', 'Caps Lock', 'Shift', 'Backspace', 'Return', 'Control', 'Windows', 'Alt', 'Alt Gr', 'Function', 'Special',
  'Insert', 'Home', 'PageUp', 'Delete', 'End', 'PageDown',
];
const BLACKS = new Set(['#000', '#000000', '#231f20', '#1d1d1b']);

export interface PreparedTallowmere {
  /** The art with its ids, for the one hidden copy that key glyphs refer to. */
  spriteMarkup: string;
  /** The art without ids (a page may hold several drawings), in the full and the chassis-free view. */
  markup: string;
  chassisFreeMarkup: string;
  keyBoxes: ReadonlyMap<string, Box>;
  auxBoxes: ReadonlyMap<string, Box>;
}

function tag(el: Element, attrs: Record<string, string>, ...classes: string[]): void {
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  el.classList.add(...classes);
}

function recolourBlack(root: Element): void {
  for (const el of [root, ...Array.from(root.querySelectorAll('*'))]) {
    for (const name of ['fill', 'stroke']) {
      const v = el.getAttribute(name);
      if (v !== null && BLACKS.has(v.trim().toLowerCase())) el.setAttribute(name, 'currentColor');
    }
    const style = el.getAttribute('style');
    if (style) {
      const next = style.replace(/(^|;)(\s*(?:fill|stroke)\s*:\s*)(#[0-9a-f]{3,6})(\s*)(?=;|$)/gi, (all, lead: string, prop: string, value: string, tail: string) =>
        BLACKS.has(value.toLowerCase()) ? `${lead}${prop}currentColor${tail}` : all);
      if (next !== style) el.setAttribute('style', next);
    }
  }
}

/** The printed legends the drawing replaces with its own, as the trimmed text of their element. */
export function hiddenLegendTexts(rows: readonly (readonly DrawingKey[])[]): Set<string> {
  const hidden = new Set<string>(WORD_LEGENDS);
  for (let c = 65; c <= 90; c++) hidden.add(String.fromCharCode(c));
  for (const key of rows.flat()) {
    if (!key.legend || typeof key.legend !== 'object') continue;
    // The art spells the dollar key with a blank and the quote key with typographic quotes.
    if (key.id === 'num-4') hidden.add(`${key.legend.top} ${key.legend.bottom}`);
    else if (key.id === 'home-quote') hidden.add('\u201d\u2019');
    else hidden.add(key.legend.top + key.legend.bottom);
  }
  return hidden;
}

function byId(doc: Document, id: string): Element | null {
  return doc.querySelector(`[id="${id}"]`);
}

function texts(scope: Element | null): Element[] {
  return scope ? Array.from(scope.querySelectorAll('text')) : [];
}

function strokeless(path: Element): boolean {
  const stroke = path.getAttribute('stroke');
  return stroke === null || stroke === 'none';
}

/** The horizontal centre of a loose mark: from its line ends, points or its path's first x. */
function centreX(el: Element): number | null {
  const box = boxOf(el);
  return box ? box.x + box.w / 2 : null;
}

export function prepareTallowmereArt(
  source: string,
  rows: readonly (readonly DrawingKey[])[],
  parser: DOMParser = new DOMParser(),
  serializer: XMLSerializer = new XMLSerializer(),
): PreparedTallowmere {
  const doc = parser.parseFromString(source, 'image/svg+xml');
  const root = doc.documentElement;
  if (root.localName !== 'svg' || doc.querySelector('parsererror')) throw new Error('the Tallowmere art is not SVG markup');

  recolourBlack(root);
  root.removeAttribute('width');
  root.removeAttribute('height');
  root.setAttribute('viewBox', TALLOWMERE_VIEWBOX);
  root.setAttribute('style', 'display:block;width:100%;height:auto');

  const auxBoxes = new Map<string, Box>();
  for (const [elementId, auxId] of AUX_ELEMENTS) {
    const el = byId(doc, elementId);
    if (!el) continue;
    tag(el, { 'data-aux-id': auxId }, 'tm-aux');
    const box = boxOf(el);
    if (box) auxBoxes.set(auxId, box);
  }

  const keyBoxes = new Map<string, Box>();
  KEY_ROW_GROUPS.forEach((groupId, r) => {
    const group = byId(doc, groupId);
    const keys = rows[r] ?? [];
    if (!group) return;
    const caps = Array.from(group.children)
      .filter((c) => c.localName === 'g')
      .map((el, order) => ({ el, order, box: boxOf(el) }))
      .sort((a, b) => (a.box?.x ?? Infinity) - (b.box?.x ?? Infinity) || a.order - b.order);
    caps.forEach(({ el, box }, i) => {
      const key = keys[i];
      if (!key) return;
      tag(el, { id: `key-${key.id}`, 'data-key-id': key.id }, 'tm-cap');
      if (box) keyBoxes.set(key.id, box);
    });
  });

  const hidden = hiddenLegendTexts(rows);
  for (const t of texts(byId(doc, 'Legends_x5F_real'))) {
    if (hidden.has((t.textContent ?? '').trim())) t.classList.add('tm-hide-text');
  }

  const functionIds = (rows[0] ?? []).map((k) => k.id);
  const glyphs: [string, string, boolean][] = [
    ...FUNCTION_GLYPHS.map((name, i): [string, string, boolean] => [name, functionIds[i] ?? '', true]),
    ...ARROW_GLYPHS.map(([name, key]): [string, string, boolean] => [name, key, false]),
  ];
  for (const [name, key, fn] of glyphs) {
    const el = byId(doc, name);
    if (!el || !key) continue;
    tag(el, { id: `glyph-${key}`, 'data-glyph-for': key, 'data-glyph-kind': 'glyph' }, 'tm-glyph', ...(fn ? ['tm-glyph-fn'] : []));
    for (const path of Array.from(el.querySelectorAll('path'))) {
      const filled = path.getAttribute('fill') !== 'none';
      const moves = (path.getAttribute('d') ?? '').match(/[Mm]/g)?.length ?? 0;
      if (filled && strokeless(path) && moves > 1) {
        path.setAttribute('stroke', 'currentColor');
        path.setAttribute('stroke-width', '1.25px');
      }
    }
  }

  const markings = new Map<string, string>([
    ...FRONT_MARKS.map((label, i): [string, string] => [label, functionIds[i] ?? '']),
    ...TRANSPORT_MARKS,
  ]);
  for (const scope of ['Function_Row_front_markings', 'Transport_Keycap_Front_Markings']) {
    for (const t of texts(byId(doc, scope))) {
      const key = markings.get((t.textContent ?? '').trim());
      if (key) tag(t, { id: `frontmark-${key}`, 'data-glyph-for': key, 'data-glyph-kind': 'frontmark' }, 'tm-glyph');
    }
  }

  const drumLabels: [string, string, string][] = [
    ['Timer', 'StartStop', 'timer-start-stop'],
    ['Timer', 'Reset', 'timer-reset'],
    ['Wordometer', 'StartStop', 'wordometer-start-stop'],
  ];
  for (const [scope, label, aux] of drumLabels) {
    for (const t of texts(byId(doc, scope))) {
      if ((t.textContent ?? '').trim() === label) tag(t, { 'data-glyph-for': aux, 'data-glyph-kind': 'label' }, 'tm-glyph');
    }
  }

  const homeRow = byId(doc, 'Row_2_Keycaps');
  if (homeRow) {
    for (const key of ['home-f', 'home-j']) {
      const box = keyBoxes.get(key);
      if (!box) continue;
      const marks = Array.from(homeRow.children).filter((c) => {
        if (c.localName === 'g') return false;
        const x = centreX(c);
        return x !== null && x >= box.x && x <= box.x + box.w;
      });
      if (marks.length === 0) continue;
      const group = doc.createElementNS('http://www.w3.org/2000/svg', 'g');
      tag(group, { id: `homemark-${key}`, 'data-glyph-for': key, 'data-glyph-kind': 'homemark' }, 'tm-glyph');
      for (const m of marks) group.appendChild(m);
      homeRow.appendChild(group);
    }
  }

  const spriteMarkup = serializer.serializeToString(root);
  const bare = root.cloneNode(true) as Element;
  for (const el of [bare, ...Array.from(bare.querySelectorAll('[id]'))]) el.removeAttribute('id');
  const markup = serializer.serializeToString(bare);
  bare.setAttribute('viewBox', TALLOWMERE_CHASSIS_FREE_VIEWBOX);
  const chassisFreeMarkup = serializer.serializeToString(bare);
  return { spriteMarkup, markup, chassisFreeMarkup, keyBoxes, auxBoxes };
}

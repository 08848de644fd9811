// The Tallowmere line art: chassis, drums, aux controls, the six rows of caps, printed legends,
// glyphs and front markings, written the way a CAD export writes them (black in four spellings,
// legends as text with spans, homing bars as loose lines in the home row, one row's caps out of
// document order). Legends come from the key table.
import { ARROW_GLYPHS, FRONT_MARKS, FUNCTION_GLYPHS, TRANSPORT_MARKS } from './glyphs.mjs';
import {
  BUTTONS, CHASSIS, DIGIT_WINDOW, FUNCTION_ROW, KEY, KNOB, ROW_GROUPS, TIMER_DIGITS, WORDOMETER_DIGITS, capFace,
} from './tallowmere-geometry.mjs';
import { el, pathOf, points, ring, text, tspan } from './svg.mjs';

const BLACK = { plain: '#000', long: '#000000', warm: '#231F20', deep: '#1d1d1b' };

function capGroup(row, index) {
  const { box, face, outline } = capFace(row, index);
  const parts = [];
  if (outline) {
    parts.push(el('polygon', { points: points(outline), fill: 'none', stroke: BLACK.plain, 'stroke-width': 2 }));
    const bottom = box.y + face;
    const lower = outline.filter(([, y]) => y === bottom).map(([x]) => x);
    const [a, b] = [Math.min(...lower), Math.max(...lower)];
    parts.push(el('polygon', { points: points([[a, bottom], [b, bottom], [b - 4, box.y + box.h], [a + 4, box.y + box.h]]), fill: 'none', stroke: BLACK.warm, 'stroke-width': 1.5 }));
  } else {
    parts.push(el('rect', { x: box.x, y: box.y, width: box.w, height: face, rx: 7, fill: 'none', stroke: BLACK.plain, 'stroke-width': 2 }));
    parts.push(el('polygon', {
      points: points([[box.x + 2, box.y + face], [box.x + box.w - 2, box.y + face], [box.x + box.w - 6, box.y + box.h], [box.x + 6, box.y + box.h]]),
      fill: 'none', stroke: BLACK.warm, 'stroke-width': 1.5,
    }));
  }
  // The dish: a shallow curve inside the face (a path counts only by its first point)
  const dy = box.y + face - 10;
  parts.push(el('path', { d: `M${box.x + 12} ${dy}Q${box.x + box.w / 2} ${dy + 5} ${box.x + box.w - 12} ${dy}`, fill: 'none', stroke: BLACK.long, 'stroke-width': 0.8, opacity: 0.5 }));
  return el('g', {}, parts);
}

function homingBar(row, index) {
  const { box } = capFace(row, index);
  const cx = box.x + box.w / 2;
  const y = box.y + KEY.face - 9;
  return el('line', { x1: cx - 13, y1: y, x2: cx + 13, y2: y, stroke: BLACK.plain, 'stroke-width': 3, 'stroke-linecap': 'round' });
}

function keyRows(rows) {
  return ROW_GROUPS.map((groupId, r) => {
    const caps = rows[r].map((_, i) => capGroup(r, i));
    const ordered = r === 1 ? [...caps.slice(14), ...caps.slice(0, 14)] : caps; // the CAD tool drew the navigation keys first
    const extra = r === 3 ? [homingBar(3, rows[3].findIndex((k) => k.id === 'home-f')), homingBar(3, rows[3].findIndex((k) => k.id === 'home-j'))] : [];
    return el('g', { id: groupId }, ordered, extra);
  });
}

/** The spans of a printed legend, placed where the cap's face has room. */
function legendText(key, box) {
  const x = box.x + box.w / 2;
  const style = { 'font-family': 'QuillmoorGro, sans-serif', fill: BLACK.warm, 'text-anchor': 'middle' };
  const { legend } = key;
  if (legend && typeof legend === 'object') {
    // The CAD file spells the dollar key with a blank and the quote key with typographic quotes.
    let [top, bottom] = [legend.top, legend.bottom];
    if (key.id === 'num-4') bottom = ' 4';
    if (key.id === 'home-quote') [top, bottom] = ['\u201d', '\u2019'];
    return el('text', { ...style, 'font-size': 22 }, tspan({ x, y: box.y + 32 }, top), tspan({ x, y: box.y + 62 }, bottom));
  }
  const lines = String(legend).split('\n');
  return el('text', { ...style, 'font-size': lines.length > 1 || legend.length > 1 ? 17 : 27 },
    lines.map((l, i) => tspan({ x, y: box.y + 44 + (i - (lines.length - 1) / 2) * 19 }, l)));
}

function legends(rows) {
  const texts = [];
  rows.forEach((row, r) => row.forEach((key, i) => {
    if (r === 0 || key.legend === undefined || key.legend === null) return;
    texts.push(legendText(key, capFace(r, i).box));
  }));
  return el('g', { id: 'Legends_x5F_real' }, texts);
}

function glyphs() {
  const placed = [];
  FUNCTION_GLYPHS.forEach(([id, draw], i) => {
    const { box } = capFace(0, i);
    placed.push(el('g', { id, transform: `translate(${box.x + box.w / 2} ${box.y + FUNCTION_ROW.face / 2})` }, draw()));
  });
  const arrowCaps = [[5, 8], [5, 9], [5, 10], [4, 12]]; // left, down, right, up
  const byName = Object.fromEntries(ARROW_GLYPHS);
  const order = ['Left_Arrow', 'Down_Arrow', 'Right_Arrow', 'Up_Arrow'];
  order.forEach((id, i) => {
    const [r, k] = arrowCaps[i];
    const { box } = capFace(r, k);
    placed.push(el('g', { id, transform: `translate(${box.x + box.w / 2} ${box.y + KEY.face / 2})` }, byName[id]()));
  });
  return el('g', { id: 'Glyphs' }, placed);
}

function frontMarks() {
  const mark = (r, i, label, size) => {
    const { box, face } = capFace(r, i);
    return text({ x: box.x + box.w / 2, y: box.y + face + (box.h - face) / 2 + size * 0.36, 'font-size': size, 'font-family': 'QuillmoorGro, sans-serif', 'text-anchor': 'middle', fill: BLACK.deep }, label);
  };
  return [
    el('g', { id: 'Function_Row_front_markings' }, FRONT_MARKS.map((label, i) => mark(0, i, label, 15))),
    el('g', { id: 'Transport_Keycap_Front_Markings' }, TRANSPORT_MARKS.map((label, i) => mark(1, i, label, 10.5))),
  ];
}

/** A round push button (a rounded rectangle, so that it has a box) and its ring. */
export function button(b, square = false) {
  const r = b.r;
  return [
    el('rect', { x: b.cx - r, y: b.cy - r, width: 2 * r, height: 2 * r, rx: square ? 4 : r, fill: 'none', stroke: BLACK.plain, 'stroke-width': 2.5 }),
    square
      ? el('path', { d: `M${b.cx - r * 0.55} ${b.cy}H${b.cx + r * 0.55}`, stroke: BLACK.plain, 'stroke-width': 3, 'stroke-linecap': 'round' })
      : el('circle', { cx: b.cx, cy: b.cy, r: r - 7, fill: 'none', stroke: BLACK.plain, 'stroke-width': 1.2 }),
  ];
}

export function knob() {
  return [
    el('polygon', { points: points(ring(KNOB.cx, KNOB.cy, KNOB.r, 36)), fill: 'none', stroke: BLACK.plain, 'stroke-width': 2.5 }),
    el('polygon', { points: points(ring(KNOB.cx, KNOB.cy, KNOB.r - 5, 36, Math.PI / 36)), fill: 'none', stroke: BLACK.plain, 'stroke-width': 1 }),
    el('circle', { cx: KNOB.cx, cy: KNOB.cy, r: KNOB.r - 16, fill: 'none', stroke: BLACK.plain, 'stroke-width': 1.5 }),
    el('line', { x1: KNOB.cx, y1: KNOB.cy - KNOB.r + 20, x2: KNOB.cx, y2: KNOB.cy - KNOB.r + 8, stroke: BLACK.plain, 'stroke-width': 3, 'stroke-linecap': 'round' }),
  ];
}

/** A drum: its housing and one window per digit. */
export function drum(digits) {
  const { xs, y } = digits;
  const left = xs[0] - DIGIT_WINDOW.w / 2 - 14;
  const right = xs[xs.length - 1] + DIGIT_WINDOW.w / 2 + 14;
  return [
    el('rect', { x: left, y: y - 28, width: right - left, height: 56, rx: 10, fill: 'none', stroke: BLACK.long, 'stroke-width': 2.5 }),
    xs.map((x) => el('rect', { x: x - DIGIT_WINDOW.w / 2 - 1, y: y - DIGIT_WINDOW.h / 2 - 1, width: DIGIT_WINDOW.w + 2, height: DIGIT_WINDOW.h + 2, rx: 3, fill: 'none', stroke: BLACK.long, 'stroke-width': 1.2 })),
  ];
}

function buttonLabel(b, lines) {
  return el('text', { 'font-size': 11, 'font-family': 'QuillmoorGro, sans-serif', 'text-anchor': 'middle', fill: BLACK.warm },
    lines.map((l, i) => tspan({ x: b.cx, y: b.cy + b.r + 17 + i * 12 }, l)));
}

function chassis() {
  const c = CHASSIS;
  const front = c.y + c.h + 40;
  return el('g', { class: 'tm-chassis' },
    el('path', { d: `M${c.x + c.r} ${c.y}H${c.x + c.w - c.r}A${c.r} ${c.r} 0 0 1 ${c.x + c.w} ${c.y + c.r}V${c.y + c.h - c.r}A${c.r} ${c.r} 0 0 1 ${c.x + c.w - c.r} ${c.y + c.h}H${c.x + c.r}A${c.r} ${c.r} 0 0 1 ${c.x} ${c.y + c.h - c.r}V${c.y + c.r}A${c.r} ${c.r} 0 0 1 ${c.x + c.r} ${c.y}Z`, fill: 'none', stroke: BLACK.long, 'stroke-width': 3 }),
    el('path', { d: `M${c.x + 14} ${c.y + 150}H${c.x + c.w - 14}`, fill: 'none', stroke: BLACK.long, 'stroke-width': 1, 'stroke-dasharray': '6 6', opacity: 0.6 }),
    // the front elevation under the plan view
    el('path', { d: pathOf([[c.x, front + 30], [c.x + 20, front], [c.x + c.w - 20, front], [c.x + c.w, front + 30], [c.x + c.w, front + 110], [c.x, front + 110]]), fill: 'none', stroke: BLACK.long, 'stroke-width': 2.5 }),
    [0.1, 0.9].map((f) => el('rect', { x: c.x + c.w * f - 60, y: front + 110, width: 120, height: 18, rx: 6, fill: 'none', stroke: BLACK.long, 'stroke-width': 2 })),
    el('path', { d: `M${c.x + 40} ${front + 70}H${c.x + c.w - 40}`, stroke: BLACK.long, 'stroke-width': 1, opacity: 0.5 }),
  );
}

function logos() {
  return [
    el('g', { class: 'tm-logo-tallowmere' },
      text({ x: 2390, y: 486, 'font-size': 44, 'letter-spacing': 9, 'font-family': 'Gopher, sans-serif', 'text-anchor': 'middle', fill: BLACK.long }, 'TALLOWMERE')),
    el('g', { class: 'tm-logo-quillmoor' },
      el('path', { d: 'M2262 532C2282 506 2304 498 2318 500C2306 512 2290 528 2262 532ZM2262 532L2300 512', fill: 'none', stroke: BLACK.long, 'stroke-width': 2 }),
      text({ x: 2410, y: 532, 'font-size': 22, 'letter-spacing': 6, 'font-family': 'Gopher, sans-serif', 'text-anchor': 'middle', fill: BLACK.long }, 'QUILLMOOR')),
  ];
}

export function tallowmereArt(rows) {
  const B = BUTTONS;
  const timer = el('g', { id: 'Timer' },
    drum(TIMER_DIGITS),
    el('g', { id: B['timer-start-stop'].id }, button(B['timer-start-stop'])),
    el('g', { id: B['timer-reset'].id }, button(B['timer-reset'])),
    buttonLabel(B['timer-start-stop'], ['Start', 'Stop']),
    buttonLabel(B['timer-reset'], ['Reset']),
  );
  const wordometer = el('g', { id: 'Wordometer' },
    drum(WORDOMETER_DIGITS),
    el('g', { id: B['wordometer-start-stop'].id }, button(B['wordometer-start-stop'])),
    el('g', { id: B['wordometer-reset'].id }, button(B['wordometer-reset'], true)),
    buttonLabel(B['wordometer-start-stop'], ['Start', 'Stop']),
  );
  return el('svg', { xmlns: 'http://www.w3.org/2000/svg', width: 2230, height: 1235, viewBox: '550 370 2230 1235' },
    chassis(),
    logos(),
    el('g', { id: 'Knob' }, knob()),
    timer,
    wordometer,
    keyRows(rows),
    legends(rows),
    glyphs(),
    frontMarks(),
  );
}

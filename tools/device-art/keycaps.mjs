// The fifteen keycap outlines of the connections page, in a box 100 units high and 100 units
// per key unit wide. Rows differ by where the top face sits on the base (the sculpt of the row);
// the Alt Gr cap keeps the stepped shape of the keyboard drawing.
import { el, pathOf } from './svg.mjs';

const STROKE = { fill: 'none', stroke: 'currentColor', 'vector-effect': 'non-scaling-stroke' };
const FACE_INSETS = { 1: [5, 17], 2: [7, 14], 3: [9, 11], 4: [11, 8] }; // [top, bottom]

function roundedBox(x, y, w, h, r, extra = {}) {
  return el('rect', { x, y, width: w, height: h, rx: r, ...STROKE, 'stroke-width': 1.5, ...extra });
}

function standard(row, units) {
  const w = units * 100;
  const [top, bottom] = FACE_INSETS[row];
  return {
    viewBox: `0 0 ${w} 100`,
    markup: [
      roundedBox(2, 2, w - 4, 96, 12),
      roundedBox(10, top, w - 20, 100 - top - bottom, 9),
      el('path', { d: `M${18} ${100 - bottom - 7}Q${w / 2} ${100 - bottom - 2} ${w - 18} ${100 - bottom - 7}`, ...STROKE, 'stroke-width': 1, opacity: 0.5 }),
    ].join(''),
  };
}

function homing() {
  const base = standard(3, 1);
  return { ...base, markup: base.markup + el('line', { x1: 38, y1: 72, x2: 62, y2: 72, stroke: 'currentColor', 'stroke-width': 3, 'stroke-linecap': 'round' }) };
}

function focus() {
  return {
    viewBox: '0 0 100 100',
    markup: [
      roundedBox(2, 2, 96, 96, 12),
      el('circle', { cx: 50, cy: 46, r: 34, ...STROKE, 'stroke-width': 1.5 }),
      el('circle', { cx: 50, cy: 46, r: 26, ...STROKE, 'stroke-width': 1, opacity: 0.5 }),
    ].join(''),
  };
}

function altgr() {
  // 1.25 units wide on top, reaching 0.4 unit further left under the space bar
  const outline = [[42, 2], [165, 2], [165, 98], [2, 98], [2, 52], [42, 52]];
  const face = [[50, 9], [157, 9], [157, 88], [10, 88], [10, 60], [50, 60]];
  return {
    viewBox: '0 0 167 100',
    markup: [
      el('path', { d: pathOf(outline), ...STROKE, 'stroke-width': 1.5, 'stroke-linejoin': 'round' }),
      el('path', { d: pathOf(face), ...STROKE, 'stroke-width': 1.5, 'stroke-linejoin': 'round' }),
    ].join(''),
  };
}

export function keycapOutlines() {
  const sized = [['1', 1], ['1', 1.25], ['1', 2.25], ['1', 2.75], ['1', 6.5], ['2', 1], ['2', 1.75], ['2', 2.25], ['3', 1], ['3', 1.5], ['4', 1], ['4', 2]];
  const out = {};
  for (const [row, units] of sized) out[`${row}-${units}`] = standard(Number(row), units);
  out.focus = focus();
  out.altgr = altgr();
  out.homing = homing();
  return out;
}

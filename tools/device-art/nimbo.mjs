// The Nimbo master art: a compact writing machine with a strip screen over five rows of caps.
// Every cap is a group carrying its id and box; printed legends name their key.
import { el, text } from './svg.mjs';

export const NIMBO_VIEWBOX = '127.75 305.22 340.12 231.18';
export const NIMBO_SCREEN = { x: 218.5, y: 322.8, w: 158.6, h: 24.8 };
const U = 21.3;
const LEFT = 142.32;
const ROW_TOPS = [364, 397, 430, 463, 496];
const FACE = 18.8;
const SKIRT = 4;
const GAP = 1.6;

function legendMarks(key, box) {
  const attrs = { 'data-legend-for': key.id, 'text-anchor': 'middle', 'font-family': 'QuillmoorGro, sans-serif', fill: 'currentColor' };
  const cx = box.x + box.w / 2;
  const { legend } = key;
  if (legend === undefined) return [];
  if (typeof legend === 'object') {
    return [
      text({ ...attrs, x: cx, y: box.y + 7.6, 'font-size': 5.2 }, legend.top),
      text({ ...attrs, x: cx, y: box.y + 15, 'font-size': 5.2 }, legend.bottom),
    ];
  }
  return [text({ ...attrs, x: cx, y: box.y + FACE / 2 + 2, 'font-size': legend.length > 1 ? 4.4 : 6.8 }, legend)];
}

export function nimboArt(rows) {
  const caps = [];
  const legends = [];
  rows.forEach((row, r) => {
    let units = 0;
    for (const key of row) {
      const box = { x: LEFT + units * U + GAP / 2, y: ROW_TOPS[r], w: key.width * U - GAP, h: FACE + SKIRT };
      units += key.width;
      caps.push(el('g', { id: `key-${key.id}`, 'data-key-id': key.id, class: 'nimbo-cap', 'data-box': `${round(box.x)} ${round(box.y)} ${round(box.w)} ${round(box.h)}` },
        el('rect', { x: box.x, y: box.y, width: box.w, height: FACE, rx: 2.2, fill: 'none', stroke: 'currentColor', 'stroke-width': 0.7 }),
        el('path', { d: `M${round(box.x + 0.6)} ${round(box.y + FACE)}L${round(box.x + 1.4)} ${round(box.y + box.h)}H${round(box.x + box.w - 1.4)}L${round(box.x + box.w - 0.6)} ${round(box.y + FACE)}`, fill: 'none', stroke: 'currentColor', 'stroke-width': 0.45 }),
      ));
      legends.push(...legendMarks(key, box));
    }
  });
  const s = NIMBO_SCREEN;
  return el('svg', { xmlns: 'http://www.w3.org/2000/svg', viewBox: NIMBO_VIEWBOX },
    el('rect', { x: 132, y: 309, width: 331, height: 223, rx: 14, fill: 'none', stroke: 'currentColor', 'stroke-width': 1.4 }),
    el('rect', { x: 136.5, y: 313.5, width: 322, height: 214, rx: 11, fill: 'none', stroke: 'currentColor', 'stroke-width': 0.5, opacity: 0.6 }),
    el('rect', { x: s.x - 7, y: s.y - 6.5, width: s.w + 14, height: s.h + 13, rx: 5, fill: 'none', stroke: 'currentColor', 'stroke-width': 0.9 }),
    el('rect', { x: s.x, y: s.y, width: s.w, height: s.h, rx: 1.2, fill: 'none', stroke: 'currentColor', 'stroke-width': 0.5 }),
    text({ x: 150, y: 338, 'font-size': 7, 'letter-spacing': 1.6, 'font-family': 'Gopher, sans-serif', fill: 'currentColor' }, 'NIMBO'),
    el('circle', { cx: 440, cy: 335.2, r: 4, fill: 'none', stroke: 'currentColor', 'stroke-width': 0.8 }),
    el('g', {}, caps),
    el('g', {}, legends),
  );
}

function round(v) {
  return Math.round(v * 100) / 100;
}

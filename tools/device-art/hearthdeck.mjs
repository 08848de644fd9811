// The Marrowin and smart Hearthdeck master arts: a screen glass over a status strip, the model's
// panel (buttons or selector levers) and the five rows of the writing-device key table. Each cap
// carries its key code, its face box, the transform of its face and its outline; the page draws
// legends, held keys and remap targets from those and strips them from what it shows.
import { el, text } from './svg.mjs';

const r2 = (v) => Math.round(v * 100) / 100;
const quad = (b) => `${r2(b.x)} ${r2(b.y)} ${r2(b.w)} ${r2(b.h)}`;

export const MODELS = {
  marrowin: {
    size: [214, 188], pitch: 13, face: 12, skirt: 2, rowPitch: 15, keysTop: 106, radius: 1.6,
    glass: { x: 47, y: 10, w: 120, h: 65.6 }, status: { x: 47, y: 78, w: 120, h: 7 },
    buttons: [38, 50, 62, 140, 152, 164].map((x) => ({ x, y: 95, w: 9, h: 4.5 })),
    wordmark: 'MARROWIN', wordmarkAt: [107, 99.5, 'middle'],
  },
  'smart-hearthdeck': {
    size: [300, 266], pitch: 19, face: 18, skirt: 2.5, rowPitch: 21, keysTop: 150, radius: 2.4,
    glass: { x: 70, y: 14, w: 160, h: 87.5 }, status: { x: 70, y: 104, w: 160, h: 10 },
    selectors: [{ x: 18, y: 40, w: 36, h: 30 }, { x: 246, y: 40, w: 36, h: 30 }],
    wordmark: 'HEARTHDECK', wordmarkAt: [150, 136, 'middle'],
  },
};

function outlineOf(x, y, w, h, r) {
  return `M${r2(x + r)} ${r2(y)}H${r2(x + w - r)}Q${r2(x + w)} ${r2(y)} ${r2(x + w)} ${r2(y + r)}V${r2(y + h - r)}Q${r2(x + w)} ${r2(y + h)} ${r2(x + w - r)} ${r2(y + h)}H${r2(x + r)}Q${r2(x)} ${r2(y + h)} ${r2(x)} ${r2(y + h - r)}V${r2(y + r)}Q${r2(x)} ${r2(y)} ${r2(x + r)} ${r2(y)}Z`;
}

function caps(model, keys) {
  const m = MODELS[model];
  const rowWidth = Math.max(...[1, 2, 3, 4, 5].map((row) => keys.filter((k) => k.row === row).reduce((s, k) => s + k.width, 0)));
  const left = (m.size[0] - rowWidth * m.pitch) / 2;
  const used = new Map();
  return keys.map((key) => {
    const units = used.get(key.row) ?? 0;
    used.set(key.row, units + key.width);
    const face = { x: left + units * m.pitch + 0.5, y: m.keysTop + (key.row - 1) * m.rowPitch, w: key.width * m.pitch - 1, h: m.face };
    const outline = outlineOf(face.x - 0.3, face.y - 0.3, face.w + 0.6, face.h + m.skirt + 0.3, m.radius);
    return el('g', { 'data-key-code': key.code, 'data-box': quad(face), 'data-face': `translate(${r2(face.x)} ${r2(face.y)})`, 'data-outline': outline },
      el('path', { d: outline, fill: 'none', stroke: 'currentColor', 'stroke-width': m.pitch / 26 }),
      el('rect', { x: face.x + 0.4, y: face.y + 0.4, width: face.w - 0.8, height: face.h - 0.8, rx: m.radius * 0.8, fill: 'none', stroke: 'currentColor', 'stroke-width': m.pitch / 60, opacity: 0.6 }),
    );
  });
}

function lever(box) {
  const px = box.x + box.w / 2;
  const py = box.y + 5;
  const tip = box.y + box.h - 3;
  return el('path', { 'data-lever': `${r2(px)} ${r2(py)}`, d: `M${r2(px - 2.2)} ${r2(py)}L${r2(px - 1.1)} ${r2(tip)}H${r2(px + 1.1)}L${r2(px + 2.2)} ${r2(py)}Z`, fill: 'none', stroke: 'currentColor', 'stroke-width': 0.7 });
}

export function hearthdeckMaster(model, keys) {
  const m = MODELS[model];
  const [W, H] = m.size;
  const parts = [
    el('rect', { x: 3, y: 3, width: W - 6, height: H - 6, rx: W / 26, fill: 'none', stroke: 'currentColor', 'stroke-width': W / 180 }),
    el('rect', { x: m.glass.x - 6, y: m.glass.y - 5, width: m.glass.w + 12, height: m.status.y + m.status.h - m.glass.y + 10, rx: 4, fill: 'none', stroke: 'currentColor', 'stroke-width': W / 300 }),
    el('rect', { 'data-screen': quad(m.glass), x: m.glass.x, y: m.glass.y, width: m.glass.w, height: m.glass.h, rx: 1.5, fill: 'none', stroke: 'currentColor', 'stroke-width': W / 400 }),
    el('rect', { 'data-status': quad(m.status), x: m.status.x, y: m.status.y, width: m.status.w, height: m.status.h, rx: 1, fill: 'none', stroke: 'currentColor', 'stroke-width': W / 600, opacity: 0.7 }),
    text({ x: m.wordmarkAt[0], y: m.wordmarkAt[1], 'font-size': m.pitch * 0.32, 'letter-spacing': m.pitch * 0.1, 'text-anchor': m.wordmarkAt[2], 'font-family': 'Gopher, sans-serif', fill: 'currentColor' }, m.wordmark),
  ];
  for (const b of m.buttons ?? []) {
    parts.push(el('rect', { 'data-button': quad(b), x: b.x, y: b.y, width: b.w, height: b.h, rx: b.h / 2, fill: 'none', stroke: 'currentColor', 'stroke-width': 0.5 }));
  }
  for (const s of m.selectors ?? []) {
    parts.push(el('rect', { 'data-selector': quad(s), x: s.x, y: s.y, width: s.w, height: s.h, rx: 4, fill: 'none', stroke: 'currentColor', 'stroke-width': 0.7 }));
    parts.push(el('circle', { cx: s.x + s.w / 2, cy: s.y + 5, r: 3.2, fill: 'none', stroke: 'currentColor', 'stroke-width': 0.6 }));
    parts.push(lever(s));
  }
  parts.push(el('g', {}, caps(model, keys)));
  return el('svg', { xmlns: 'http://www.w3.org/2000/svg', viewBox: `0 0 ${W} ${H}` }, parts);
}

// A tiny markup writer for the generated line art: elements as nested arrays, numbers rounded to
// two decimals, texts and attribute values escaped.

const round = (v) => (typeof v === 'number' ? String(Math.round(v * 100) / 100) : String(v));

export function escapeText(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function escapeAttr(value) {
  return escapeText(value).replace(/"/g, '&quot;');
}

/** One element: `attrs` with undefined values left out, children as markup strings. */
export function el(name, attrs = {}, ...children) {
  const list = Object.entries(attrs)
    .filter(([, v]) => v !== undefined && v !== null && v !== false)
    .map(([k, v]) => ` ${k}="${escapeAttr(round(v))}"`)
    .join('');
  const inner = children.flat(Infinity).filter((c) => c !== undefined && c !== null && c !== false).join('');
  return inner === '' ? `<${name}${list}/>` : `<${name}${list}>${inner}</${name}>`;
}

export const text = (attrs, content) => el('text', attrs, escapeText(content));
export const tspan = (attrs, content) => el('tspan', attrs, escapeText(content));

export const points = (pts) => pts.map(([x, y]) => `${round(x)},${round(y)}`).join(' ');

export const pathOf = (pts) => `M${pts.map(([x, y]) => `${round(x)} ${round(y)}`).join('L')}Z`;

/** A regular polygon (the art boxes only rectangles, polygons, lines and a path's first point). */
export function ring(cx, cy, r, sides, phase = 0) {
  return Array.from({ length: sides }, (_, i) => {
    const a = phase + (i * 2 * Math.PI) / sides;
    return [cx + r * Math.cos(a), cy + r * Math.sin(a)];
  });
}

/** A circle as a path of two arcs (a sub-path of its own, starting on the right). */
export function circlePath(cx, cy, r, clockwise = true) {
  const s = clockwise ? 1 : 0;
  return `M${round(cx + r)} ${round(cy)}A${round(r)} ${round(r)} 0 1 ${s} ${round(cx - r)} ${round(cy)}A${round(r)} ${round(r)} 0 1 ${s} ${round(cx + r)} ${round(cy)}Z`;
}

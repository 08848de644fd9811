// Boxes of line-art elements as the CAD exports need them: over line ends, polyline and polygon
// points, rectangles, and only the first point of a path (its curves would need a full parse, and
// the caps and controls are drawn from straight shapes).

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

function num(el: Element, name: string): number {
  const v = Number.parseFloat(el.getAttribute(name) ?? '');
  return Number.isFinite(v) ? v : 0;
}

function pointList(text: string): [number, number][] {
  const values = text.trim().split(/[\s,]+/).map(Number).filter(Number.isFinite);
  const out: [number, number][] = [];
  for (let i = 0; i + 1 < values.length; i += 2) out.push([values[i]!, values[i + 1]!]);
  return out;
}

/** The first move-to point of a path's data, if it starts with one. */
export function firstMoveTo(d: string): [number, number] | null {
  const m = /^\s*[Mm]\s*(-?[\d.]+(?:e-?\d+)?)[\s,]*(-?[\d.]+(?:e-?\d+)?)/.exec(d);
  return m ? [Number(m[1]), Number(m[2])] : null;
}

/** The points an element contributes by itself (not its children). */
export function ownPoints(el: Element): [number, number][] {
  switch (el.localName) {
    case 'line':
      return [[num(el, 'x1'), num(el, 'y1')], [num(el, 'x2'), num(el, 'y2')]];
    case 'polyline':
    case 'polygon':
      return pointList(el.getAttribute('points') ?? '');
    case 'rect': {
      const x = num(el, 'x');
      const y = num(el, 'y');
      return [[x, y], [x + num(el, 'width'), y + num(el, 'height')]];
    }
    case 'path': {
      const p = firstMoveTo(el.getAttribute('d') ?? '');
      return p ? [p] : [];
    }
    default:
      return [];
  }
}

/** The box over an element and everything inside it; null when nothing in it has a position. */
export function boxOf(el: Element): Box | null {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const node of [el, ...Array.from(el.querySelectorAll('*'))]) {
    for (const [x, y] of ownPoints(node)) {
      minX = Math.min(minX, x);
      minY = Math.min(minY, y);
      maxX = Math.max(maxX, x);
      maxY = Math.max(maxY, y);
    }
  }
  return minX === Infinity ? null : { x: minX, y: minY, w: maxX - minX, h: maxY - minY };
}

/** The four numbers of a `data-box`-style attribute, or null when it does not hold four. */
export function parseQuad(text: string | null): Box | null {
  if (text === null) return null;
  const v = text.trim().split(/[\s,]+/).map(Number);
  if (v.length !== 4 || !v.every(Number.isFinite)) return null;
  return { x: v[0]!, y: v[1]!, w: v[2]!, h: v[3]! };
}

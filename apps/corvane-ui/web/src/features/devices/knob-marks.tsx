// Marks around the Tallowmere's knob: the two turning directions, the press and the four tilts.
import type { Box } from './svg-box';

export type KnobDirection = 'cw' | 'ccw' | 'press' | 'tilt-up' | 'tilt-down' | 'tilt-left' | 'tilt-right';

const TILT_ANGLES: Record<string, number> = { 'tilt-up': 270, 'tilt-down': 90, 'tilt-left': 180, 'tilt-right': 0 };
const rad = (deg: number) => (deg * Math.PI) / 180;
const r2 = (v: number) => Math.round(v * 100) / 100;

function at(cx: number, cy: number, r: number, deg: number): [number, number] {
  return [cx + r * Math.cos(rad(deg)), cy + r * Math.sin(rad(deg))];
}

/** A filled arrowhead with its tip at (x, y), pointing along `deg`. */
function arrowhead(x: number, y: number, deg: number, size: number): string {
  const left = rad(deg + 180 - 28);
  const right = rad(deg + 180 + 28);
  return `M${r2(x)} ${r2(y)}L${r2(x + size * Math.cos(left))} ${r2(y + size * Math.sin(left))}L${r2(x + size * Math.cos(right))} ${r2(y + size * Math.sin(right))}Z`;
}

/** The path data (stroke, head) of one mark about a knob box. */
export function knobMarkGeometry(box: Box, direction: KnobDirection): { stroke: string; head: string | null; width: number } {
  const cx = box.x + box.w / 2;
  const cy = box.y + box.h / 2;
  const r = Math.max(box.w, box.h) / 2 + 14;
  if (direction === 'press') {
    const rr = r - 2;
    return { stroke: `M${r2(cx + rr)} ${r2(cy)}A${r2(rr)} ${r2(rr)} 0 1 1 ${r2(cx - rr)} ${r2(cy)}A${r2(rr)} ${r2(rr)} 0 1 1 ${r2(cx + rr)} ${r2(cy)}Z`, head: null, width: 6 };
  }
  if (direction === 'cw' || direction === 'ccw') {
    const arcs: [number, number][] = direction === 'cw' ? [[210, 330], [30, 150]] : [[330, 210], [150, 30]];
    let stroke = '';
    let head = '';
    for (const [from, to] of arcs) {
      const [x0, y0] = at(cx, cy, r, from);
      const [x1, y1] = at(cx, cy, r, to);
      const sweep = to > from ? 1 : 0;
      stroke += `M${r2(x0)} ${r2(y0)}A${r2(r)} ${r2(r)} 0 0 ${sweep} ${r2(x1)} ${r2(y1)}`;
      head += arrowhead(x1, y1, to + (sweep ? 90 : -90), 16);
    }
    return { stroke, head, width: 5 };
  }
  const angle = TILT_ANGLES[direction]!;
  const [x0, y0] = at(cx, cy, r - 4, angle);
  const [x1, y1] = at(cx, cy, r + 34, angle);
  return { stroke: `M${r2(x0)} ${r2(y0)}L${r2(x1)} ${r2(y1)}`, head: arrowhead(x1, y1, angle, 16), width: 6 };
}

export function KnobMark({ box, direction, color, opacity = 1 }: { box: Box; direction: KnobDirection; color: string; opacity?: number }) {
  const g = knobMarkGeometry(box, direction);
  return (
    <g className="tm-knob-mark" data-knob-mark={direction} opacity={opacity}>
      <path d={g.stroke} fill="none" stroke={color} strokeWidth={g.width} strokeLinecap="round" />
      {g.head && <path d={g.head} fill={color} stroke={color} strokeWidth={2} strokeLinejoin="round" />}
    </g>
  );
}

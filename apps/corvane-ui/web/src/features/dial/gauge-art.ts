// The speed dial's line art, drawn from its geometry: the scale arc with ticks, the red zone and
// the stop pin on the face, and (full variant) the panel's bezel and live lamp on the overlay.
// Fragments refer to their clip path as "__CLIP__"; each gauge puts its own id in its place.
import { angleOfWpm } from './needle-sim';

export type GaugeVariant = 'full' | 'chin' | 'mini';

export interface GaugeGeometry {
  width: number;
  height: number;
  viewBox: [number, number, number, number];
  pivot: [number, number];
  needle: string;
  cap: { r: number; stroke: number };
  hubR: number;
  /** The scale arc's radius and the numerals' radius, in view-box units. */
  arcR: number;
  numeralR: number;
  numerals: readonly number[];
  /** Numeral size in px at the variant's own size. */
  numeralPx: number;
}

const BIG_NEEDLE = '-6,6 6,6 1.8,-410 -1.8,-410';

export const GAUGES: Readonly<Record<GaugeVariant, GaugeGeometry>> = {
  full: {
    width: 760,
    height: 443,
    viewBox: [0, 0, 1200, 700],
    pivot: [600, 560],
    needle: BIG_NEEDLE,
    cap: { r: 22, stroke: 1.5 },
    hubR: 6,
    arcR: 440,
    numeralR: 352,
    numerals: [0, 25, 50, 75, 100, 125, 150],
    numeralPx: 26,
  },
  chin: {
    width: 720,
    height: 379,
    viewBox: [0, 0, 1200, 632],
    pivot: [600, 560],
    needle: BIG_NEEDLE,
    cap: { r: 22, stroke: 1.5 },
    hubR: 6,
    arcR: 440,
    numeralR: 352,
    numerals: [0, 25, 50, 75, 100, 125, 150],
    numeralPx: 24,
  },
  mini: {
    width: 220,
    height: 124,
    viewBox: [0, 0, 220, 124],
    pivot: [110, 112],
    needle: '-2,2 2,2 0.6,-78 -0.6,-78',
    cap: { r: 5, stroke: 1 },
    hubR: 1.6,
    arcR: 92,
    numeralR: 68,
    numerals: [0, 75, 150],
    numeralPx: 10,
  },
};

/** Where the scale turns red. */
export const RED_FROM_WPM = 112.5;
export const SCALE_MAX_WPM = 150;

export const INK = 'var(--qm-base-text-strong, #373945)';
export const WEAK_INK = 'var(--qm-base-text-subtle, #a2a4b4)';
export const RED = 'var(--qm-primary, #da231b)';
export const LED_BLUE = 'var(--qm-led-blue, #2f8cff)';
export const LAMP_OFF = 'var(--qm-base-text-subtle, #a2a4b4)';
export const FACE = 'var(--qm-base, #ffffff)';
export const FACE_UP = 'var(--qm-base-up, #eaecf1)';

const f = (n: number) => Number(n.toFixed(2));

/** The point at `r` from the pivot along the reading `wpm`. */
export function pointAt(g: GaugeGeometry, wpm: number, r: number): [number, number] {
  const a = (angleOfWpm(wpm) * Math.PI) / 180;
  return [f(g.pivot[0] + r * Math.sin(a)), f(g.pivot[1] - r * Math.cos(a))];
}

function arcPath(g: GaugeGeometry, from: number, to: number, r: number): string {
  const [x0, y0] = pointAt(g, from, r);
  const [x1, y1] = pointAt(g, to, r);
  return `M${x0} ${y0}A${r} ${r} 0 0 1 ${x1} ${y1}`;
}

function tick(g: GaugeGeometry, wpm: number, inner: number, outer: number, colour: string, width: number): string {
  const [x0, y0] = pointAt(g, wpm, inner);
  const [x1, y1] = pointAt(g, wpm, outer);
  return `<line x1="${x0}" y1="${y0}" x2="${x1}" y2="${y1}" stroke="${colour}" stroke-width="${width}" stroke-linecap="round"/>`;
}

/** The face: bezel, scale arc, ticks, red zone and the stop pin below 0. */
export function faceArt(variant: GaugeVariant): string {
  const g = GAUGES[variant];
  const [, , w, h] = g.viewBox;
  const s = g.arcR / 440;
  const line = Math.max(1, 3 * s);
  const parts: string[] = [];
  const inset = variant === 'mini' ? 1 : 6;
  const radius = variant === 'mini' ? 14 : 48;
  parts.push(`<clipPath id="__CLIP__"><rect x="${inset}" y="${inset}" width="${w - 2 * inset}" height="${h - 2 * inset}" rx="${radius}"/></clipPath>`);
  parts.push(`<g clip-path="url(#__CLIP__)">`);
  parts.push(`<rect x="0" y="0" width="${w}" height="${h}" fill="${FACE}"/>`);
  parts.push(`<path d="${arcPath(g, RED_FROM_WPM, SCALE_MAX_WPM, g.arcR - 14 * s)}" fill="none" stroke="${RED}" stroke-width="${f(22 * s)}" opacity="0.85"/>`);
  parts.push(`<path d="${arcPath(g, 0, SCALE_MAX_WPM, g.arcR)}" fill="none" stroke="${INK}" stroke-width="${f(line)}"/>`);
  for (let wpm = 0; wpm <= SCALE_MAX_WPM; wpm += 5) {
    const major = wpm % 25 === 0;
    if (variant === 'mini' && !major && wpm % 12.5 !== 0) continue;
    const colour = wpm > RED_FROM_WPM ? RED : INK;
    parts.push(tick(g, wpm, g.arcR - (major ? 36 : 18) * s, g.arcR, colour, f(major ? line * 1.6 : line)));
  }
  // The stop pin the needle rests against, just below 0.
  const [px, py] = pointAt(g, -7, g.arcR - 22 * s);
  parts.push(`<circle cx="${px}" cy="${py}" r="${f(6 * s + 0.6)}" fill="${WEAK_INK}" stroke="${INK}" stroke-width="${f(line * 0.6)}"/>`);
  parts.push(`</g>`);
  parts.push(`<rect x="${inset}" y="${inset}" width="${w - 2 * inset}" height="${h - 2 * inset}" rx="${radius}" fill="none" stroke="${INK}" stroke-width="${f(line * (variant === 'mini' ? 0.8 : 1.4))}"/>`);
  return parts.join('');
}

/** The full variant's overlay: the panel's windows and its live lamp (lit or grey). */
export function overlayArt(live: boolean): string {
  const parts: string[] = [];
  parts.push(`<g clip-path="url(#__CLIP__)">`);
  parts.push(`<line x1="40" y1="588" x2="1160" y2="588" stroke="${INK}" stroke-width="2" opacity="0.6"/>`);
  // Odometer and timer windows, under the panel's text boxes.
  parts.push(`<rect x="317" y="591" width="562" height="62" rx="10" fill="${FACE_UP}" stroke="${INK}" stroke-width="2"/>`);
  parts.push(`<rect x="922" y="592" width="150" height="58" rx="10" fill="${FACE_UP}" stroke="${INK}" stroke-width="2"/>`);
  parts.push(`<circle data-lamp="${live ? 'on' : 'off'}" cx="117" cy="626" r="17" fill="${live ? LED_BLUE : LAMP_OFF}" stroke="${INK}" stroke-width="2"/>`);
  parts.push(`</g>`);
  return parts.join('');
}

/** A fragment with its placeholder replaced by the gauge's own clip id. */
export function withClip(fragment: string, clipId: string): string {
  return fragment.split('__CLIP__').join(clipId);
}

// The writing mirror of the Marrowin and smart Hearthdeck: the tail of the draft laid out the way
// the device's own screen lays it, 1024 units wide, in one of three text sizes.
import { advanceEm } from './text-advance';

export type WritingSize = 'small' | 'medium' | 'large';

export const HEARTHDECK_SCREEN_WIDTH = 1024;
export const ASCENT_EM = 1705 / 2048;
export const DESCENT_EM = 615 / 2048;
export const CAP_HEIGHT_EM = 1349 / 2048;

export interface HearthdeckScreen {
  view: { x: number; y: number; w: number; h: number };
  fontSize: number;
  lineFactor: number;
  caret: { w: number; h: number };
}

export const HEARTHDECK_SCREENS: Readonly<Record<WritingSize, HearthdeckScreen>> = {
  small: { view: { x: 35, y: 35, w: 954, h: 470 }, fontSize: 20, lineFactor: 1.09, caret: { w: 12, h: 3 } },
  medium: { view: { x: 35, y: 35, w: 954, h: 476 }, fontSize: 34, lineFactor: 1.13, caret: { w: 20, h: 3 } },
  large: { view: { x: 35, y: 35, w: 954, h: 490 }, fontSize: 50, lineFactor: 1.23, caret: { w: 30, h: 3 } },
};

export interface WrappedLine {
  text: string;
  /** Width of the text in ems, without the blanks it ends in. */
  em: number;
  /** Width in ems with those blanks, where the caret follows them. */
  advance: number;
}

const LETTER = /\p{L}/u;

/** Wraps one paragraph at `maxEm`: after spaces, after a wide character, after a hyphen between letters, else hard. */
export function wrapParagraph(paragraph: string, maxEm: number): WrappedLine[] {
  const chars = [...paragraph];
  const lines: WrappedLine[] = [];
  let start = 0;
  while (start < chars.length || lines.length === 0) {
    let width = 0;
    let breakAt = -1; // index after which the line may end
    let i = start;
    for (; i < chars.length; i++) {
      const c = chars[i]!;
      const a = advanceEm(c);
      if (c !== ' ' && width + a > maxEm + 1e-9 && i > start) break;
      width += a; // blanks may hang past the edge
      if (c === ' ' || a === 1 || (c === '-' && LETTER.test(chars[i - 1] ?? '') && LETTER.test(chars[i + 1] ?? ''))) breakAt = i;
    }
    const end = i >= chars.length ? chars.length : breakAt >= start ? breakAt + 1 : i;
    const text = chars.slice(start, end).join('');
    const ems = (t: string) => [...t].reduce((sum, ch) => sum + advanceEm(ch), 0);
    lines.push({ text, em: ems(text.replace(/ +$/, '')), advance: ems(text) });
    if (end >= chars.length) break;
    start = end;
  }
  return lines;
}

export interface MirrorLine {
  text: string;
  baseline: number;
  width: number;
}

export interface HearthdeckMirror {
  screen: HearthdeckScreen;
  lines: MirrorLine[];
  caret: { x: number; y: number; w: number; h: number };
}

/** The index of the last line feed or carriage return before `end`, or -1. */
function previousLineBreak(text: string, end: number): number {
  for (let i = end - 1; i >= 0; i--) {
    const c = text.charCodeAt(i);
    if (c === 10 || c === 13) return i;
  }
  return -1;
}

export function layoutHearthdeckMirror(text: string, size: WritingSize): HearthdeckMirror {
  const screen = HEARTHDECK_SCREENS[size];
  const { view, fontSize } = screen;
  const r = fontSize * (ASCENT_EM + DESCENT_EM);
  const n = r * screen.lineFactor;
  const c = (n - r) / 2;
  const maxEm = view.w / fontSize;
  // Paragraphs are read from the end, only as many as the screen shows (a draft may be long).
  const taken: WrappedLine[][] = [];
  let count = 0;
  let end = text.length;
  while (count * n < view.h) {
    const brk = previousLineBreak(text, end);
    const wrapped = wrapParagraph(text.slice(brk + 1, end), maxEm);
    taken.unshift(wrapped);
    count += wrapped.length;
    if (brk < 0) break;
    end = brk;
  }
  const all = taken.flat();
  const overflow = Math.max(0, all.length * n - view.h);
  const lines: MirrorLine[] = [];
  all.forEach((line, i) => {
    const top = view.y + i * n - overflow + c;
    if (top + r < view.y) return;
    lines.push({ text: line.text, baseline: top + fontSize * ASCENT_EM, width: line.em * fontSize });
  });
  const lastIndex = all.length - 1;
  const last = all[lastIndex]!;
  const boxBottom = view.y + lastIndex * n - overflow + c + r;
  const caretX = Math.min(view.x + last.advance * fontSize, view.x + view.w - screen.caret.w);
  return { screen, lines, caret: { x: caretX, y: boxBottom - 3 - screen.caret.h, w: screen.caret.w, h: screen.caret.h } };
}

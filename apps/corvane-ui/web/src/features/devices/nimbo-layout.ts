// The Nimbo's writing mirror: its screen is a grid of cells, 512 × 80, showing the tail of the
// draft in one of three sizes, with the caret as a bar under the cell after the last character.
import { CAP_HEIGHT_EM, type WritingSize } from './hearthdeck-layout';

export const NIMBO_SCREEN_W = 512;
export const NIMBO_SCREEN_H = 80;
const SIDE = 13;
const TOP_MARGIN = 3;
const BOTTOM_MARGIN = 5;

export interface NimboSize {
  cell: number;
  lineHeight: number;
  caretHeight: number;
  bottomMargin: number;
  topMargin: number;
  ink: [number, number];
}

export const NIMBO_SIZES: Readonly<Record<WritingSize, NimboSize>> = {
  small: { cell: 8, lineHeight: 11, caretHeight: 1, bottomMargin: 2, topMargin: 2, ink: [4, 12] },
  medium: { cell: 11, lineHeight: 15, caretHeight: 1, bottomMargin: 3, topMargin: 2, ink: [4, 14] },
  large: { cell: 22, lineHeight: 30, caretHeight: 2, bottomMargin: 2, topMargin: -1, ink: [8, 29] },
};

export function nimboGrid(size: WritingSize) {
  const s = NIMBO_SIZES[size];
  const pitch = s.lineHeight + s.caretHeight + 2 + s.bottomMargin;
  const rows = Math.floor((NIMBO_SCREEN_H - TOP_MARGIN - BOTTOM_MARGIN) / pitch);
  const top = Math.floor((NIMBO_SCREEN_H - rows * pitch + s.bottomMargin) / 2) + s.topMargin;
  const columns = Math.floor((NIMBO_SCREEN_W - 2 * SIDE) / s.cell);
  return { pitch, rows, top, columns };
}

const CARET = '\u0000';
const BREAKS = new Set(['\n', '\r', ' ', '\t', '-', '\u2010', '\u2013', '\u2014']);
// The caret's own cell is never skipped: it has to stay on screen.
const SKIPPED = new Set([' ', '\t', '\u00a0', '\u202f']);

/** Splits text (already ending in the caret cell) into rows of at most `columns` cells. */
export function wrapNimboRows(text: string, columns: number): string[][] {
  const chars = [...text];
  const rows: string[][] = [];
  let i = 0;
  while (i < chars.length) {
    const row: string[] = [];
    let lastBreak = -1;
    let ended = false;
    while (i < chars.length && row.length < columns) {
      const c = chars[i]!;
      row.push(c);
      i++;
      if (c === '\n' || c === '\r') {
        ended = true;
        break;
      }
      if (BREAKS.has(c)) lastBreak = row.length;
    }
    if (!ended && i < chars.length && lastBreak > 0 && lastBreak < row.length) {
      i -= row.length - lastBreak;
      row.length = lastBreak;
    }
    if (!ended) while (i < chars.length && SKIPPED.has(chars[i]!)) i++;
    rows.push(row);
  }
  return rows;
}

export interface NimboMirror {
  rows: { y: number; text: string; xs: number[] }[];
  caret: { x: number; y: number; w: number; h: number } | null;
  fontSize: number;
}

export function layoutNimboMirror(text: string, size: WritingSize): NimboMirror {
  const s = NIMBO_SIZES[size];
  const grid = nimboGrid(size);
  // The last 1, 2, 4, 8 … paragraphs, found from the end (a draft may be long).
  let wrapped: string[][] = [];
  let brk = text.length; // the line feed before the paragraphs taken (at first, one past the end)
  let taken = 0;
  for (let take = 1; ; take *= 2) {
    while (taken < take && brk >= 0) {
      brk = brk === 0 ? -1 : text.lastIndexOf('\n', brk - 1);
      taken++;
    }
    wrapped = wrapNimboRows(text.slice(brk + 1) + CARET, grid.columns);
    if (wrapped.length >= grid.rows || brk < 0) break;
  }
  const shown = wrapped.slice(-grid.rows);
  const offset = grid.rows - shown.length;
  let caret: NimboMirror['caret'] = null;
  const rows = shown.map((cells, k) => {
    const rowTop = grid.top + (offset + k) * grid.pitch;
    const baseline = rowTop + s.ink[1] + 1;
    const nul = cells.indexOf(CARET);
    if (nul >= 0) caret = { x: SIDE + nul * s.cell, y: baseline + 1, w: s.cell, h: s.caretHeight };
    const text = cells.map((c) => (c === '\n' || c === '\r' || c === '\t' || c === CARET ? ' ' : c)).join('').replace(/\s+$/, '');
    return { y: baseline, text, xs: [...text].map((_, col) => SIDE + col * s.cell) };
  });
  return { rows, caret, fontSize: (s.ink[1] - s.ink[0] + 1) / CAP_HEIGHT_EM };
}

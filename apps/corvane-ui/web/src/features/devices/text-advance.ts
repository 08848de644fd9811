// How wide a character is on the writing devices' screens, in ems of their font: a combining
// mark takes no room, a wide East Asian character (CJK, Hangul, full-width forms) a whole em,
// anything else the font's one advance.

export const FONT_ADVANCE_EM = 1229 / 2048;

/** Code point ranges of East Asian wide and full-width characters. */
const WIDE_RANGES: ReadonlyArray<readonly [number, number]> = [
  [0x1100, 0x115f], // Hangul Jamo initials
  [0x231a, 0x231b],
  [0x2329, 0x232a],
  [0x2e80, 0x303e], // CJK radicals, Kangxi, ideographic description, CJK symbols and punctuation
  [0x3041, 0x33ff], // Hiragana, Katakana, Bopomofo, Hangul compatibility Jamo, Kanbun, CJK strokes, enclosed, compatibility
  [0x3400, 0x4dbf], // CJK extension A
  [0x4e00, 0x9fff], // CJK unified ideographs
  [0xa000, 0xa4cf], // Yi
  [0xa960, 0xa97f], // Hangul Jamo extended A
  [0xac00, 0xd7a3], // Hangul syllables
  [0xf900, 0xfaff], // CJK compatibility ideographs
  [0xfe10, 0xfe19], // vertical forms
  [0xfe30, 0xfe6f], // CJK compatibility and small forms
  [0xff00, 0xff60], // full-width forms
  [0xffe0, 0xffe6],
  [0x1f300, 0x1f64f], // pictographs and emoticons shown wide
  [0x1f900, 0x1f9ff],
  [0x20000, 0x2fffd], // CJK extensions B..F and supplement
  [0x30000, 0x3fffd],
];

export function isWide(codePoint: number): boolean {
  let lo = 0;
  let hi = WIDE_RANGES.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const [a, b] = WIDE_RANGES[mid]!;
    if (codePoint < a) hi = mid - 1;
    else if (codePoint > b) lo = mid + 1;
    else return true;
  }
  return false;
}

const COMBINING = /^[\p{Mn}\p{Me}]$/u;

/** The advance of one character (a whole code point) in ems. */
export function advanceEm(char: string): number {
  if (COMBINING.test(char)) return 0;
  return isWide(char.codePointAt(0) ?? 0) ? 1 : FONT_ADVANCE_EM;
}

import { describe, expect, test } from 'vitest';
import { formatSessionTime } from './session-time';
import { layoutHearthdeckMirror, wrapParagraph } from './hearthdeck-layout';
import { layoutNimboMirror, nimboGrid, wrapNimboRows } from './nimbo-layout';
import { advanceEm, FONT_ADVANCE_EM } from './text-advance';

const rows = (cells: string[][]) => cells.map((r) => r.join(''));

describe('character advances', () => {
  test.each([
    ['a', FONT_ADVANCE_EM],
    ['\u0301', 0], // combining acute
    ['\u20dd', 0], // enclosing circle
    ['\u4e2d', 1],
    ['\ud55c', 1], // Hangul syllable
    ['\uff21', 1], // full-width A
    ['\u3042', 1], // Hiragana
    ['\u00e9', FONT_ADVANCE_EM],
    ['\u{20000}', 1],
  ])('%s', (char, em) => expect(advanceEm(char)).toBe(em));
});

describe('hearthdeck mirror', () => {
  test('a long word with no break opportunity wraps by width', () => {
    const maxEm = 954 / 50;
    const perLine = Math.floor(maxEm / FONT_ADVANCE_EM);
    const word = 'x'.repeat(perLine * 2 + 3);
    expect(wrapParagraph(word, maxEm).map((l) => l.text.length)).toEqual([perLine, perLine, 3]);
  });

  test.each([
    ['breaks after a space', 'aaaa bbbb', 6 * FONT_ADVANCE_EM, ['aaaa ', 'bbbb']],
    ['breaks after a hyphen between letters', 'aaaa-bbbb', 6 * FONT_ADVANCE_EM, ['aaaa-', 'bbbb']],
    ['not after a hyphen before a blank', 'aaa - bbbb', 4 * FONT_ADVANCE_EM, ['aaa ', '- ', 'bbbb']],
    ['breaks after a wide character', '\u4e2d\u6587\u5b57', 2.5, ['\u4e2d\u6587', '\u5b57']],
    ['combining marks take no room', 'e\u0301e\u0301e\u0301', 3 * FONT_ADVANCE_EM, ['e\u0301e\u0301e\u0301']],
  ])('%s', (_, text, maxEm, lines) => expect(wrapParagraph(text, maxEm).map((l) => l.text)).toEqual(lines));

  test('the tail fills the view, shifted up by the overflow, the caret after the last text', () => {
    // carriage returns break lines as line feeds do
    const text = Array.from({ length: 40 }, (_, i) => `line ${i}`).reduce((all, line, i) => all + (i % 2 ? '\r' : '\n') + line);
    const m = layoutHearthdeckMirror(text, 'large');
    const r = 50 * ((1705 + 615) / 2048);
    const n = r * 1.23;
    const fit = Math.ceil(490 / n);
    // eight lines are laid out; the first lies wholly above the view
    expect(fit).toBe(8);
    expect(m.lines.map((l) => l.text)).toEqual(['line 33', 'line 34', 'line 35', 'line 36', 'line 37', 'line 38', 'line 39']);
    const last = m.lines.at(-1)!;
    expect(last.baseline).toBeCloseTo(35 + (fit - 1) * n - (fit * n - 490) + (n - r) / 2 + 50 * (1705 / 2048), 6);
    expect(m.caret).toEqual({ x: 35 + 7 * FONT_ADVANCE_EM * 50, y: expect.any(Number), w: 30, h: 3 });
    expect(m.caret.y).toBeCloseTo(last.baseline - 50 * (1705 / 2048) + r - 6, 6);
  });
});

describe('Nimbo mirror', () => {
  test.each([
    ['small', { pitch: 16, rows: 4, top: 11, columns: 60 }],
    ['medium', { pitch: 21, rows: 3, top: 12, columns: 44 }],
    ['large', { pitch: 36, rows: 2, top: 4, columns: 22 }],
  ] as const)('%s grid', (size, grid) => expect(nimboGrid(size)).toEqual(grid));

  test.each([
    ['breaks after the last blank or dash', 'one two-three four', 10, ['one two-', 'three four']],
    ['hard without a break', 'abcdefghijkl', 5, ['abcde', 'fghij', 'kl']],
    ['skips the blanks after a break', 'abcde \u00a0 fg', 5, ['abcde', 'fg']],
    ['ends at a line feed', 'ab\ncd', 5, ['ab\n', 'cd']],
    ['after an en or em dash', 'ab\u2013cd\u2014ef', 4, ['ab\u2013', 'cd\u2014', 'ef']],
    ['the caret cell stays after a hard break', 'abcde\u0000', 5, ['abcde', '\u0000']],
  ])('%s', (_, text, columns, expected) => expect(rows(wrapNimboRows(text, columns))).toEqual(expected));

  test.each(['small', 'medium', 'large'] as const)('ten short paragraphs in %s show their tail and the caret after it', (size) => {
    const text = Array.from({ length: 10 }, (_, i) => `p${i}`).join('\n');
    const m = layoutNimboMirror(text, size);
    const grid = nimboGrid(size);
    const expected = Array.from({ length: grid.rows }, (_, k) => `p${10 - grid.rows + k}`);
    expect(m.rows.map((r) => r.text)).toEqual(expected);
    expect(m.caret!.x).toBe(13 + 2 * { small: 8, medium: 11, large: 22 }[size]);
    expect(m.rows.at(-1)!.xs).toEqual([13, 13 + { small: 8, medium: 11, large: 22 }[size]]);
  });

  test.each([
    ['a trailing line feed starts an empty last paragraph', 'a\nb\n', ['a', 'b', '']],
    ['one paragraph', 'only', ['only']],
    ['empty', '', ['']],
  ])('%s', (_, text, shown) => {
    expect(layoutNimboMirror(text, 'small').rows.map((r) => r.text)).toEqual(shown);
  });

  test('a short text sits at the bottom rows', () => {
    const m = layoutNimboMirror('hi', 'small');
    expect(m.rows.map((r) => [r.text, r.y])).toEqual([['hi', 11 + 3 * 16 + 12 + 1]]);
    expect(m.fontSize).toBeCloseTo(9 / (1349 / 2048), 6);
  });
});

describe('session time', () => {
  test.each([
    [0, '0:00'],
    [65, '1:05'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [36061, '10:01:01'],
    [null, '\u2014'],
    [-1, '\u2014'],
  ])('%s s', (seconds, text) => expect(formatSessionTime(seconds)).toBe(text));
});

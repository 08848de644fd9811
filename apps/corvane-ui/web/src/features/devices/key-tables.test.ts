import { describe, expect, it } from 'vitest';
import {
  keyDisplayName,
  nimboKeys,
  nimboRows,
  panelKeyCode,
  panelPositionOfKeyCode,
  readNimboTable,
  readPanelCodes,
  readTallowmereTable,
  readUsShifted,
  readWritingDeviceTable,
  tallowmereKey,
  tallowmereKeyAt,
  tallowmereKeys,
  tallowmereMatrix,
  tallowmereRows,
  usShifted,
  writingDeviceKey,
  writingDeviceKeys,
} from './key-tables';

describe('table sizes and ids', () => {
  it('has 17/17/17/13/13/11 Tallowmere keys, 61 writing-device keys and 61 Nimbo keys, each id once', () => {
    expect(tallowmereRows.map((r) => r.length)).toEqual([17, 17, 17, 13, 13, 11]);
    expect(new Set(tallowmereKeys.map((k) => k.id)).size).toBe(88);
    expect(new Set(writingDeviceKeys.map((k) => k.code)).size).toBe(61);
    expect(nimboRows.map((r) => r.length)).toEqual([14, 14, 13, 12, 8]);
    expect(new Set(nimboKeys.map((k) => k.id)).size).toBe(61);
  });
});

describe('Tallowmere matrix', () => {
  it.each([
    [2, 0, { kind: 'key', id: 'qwe-tab' }],
    [0, 16, { kind: 'key', id: 'fn-bam' }],
    [5, 10, { kind: 'key', id: 'nav-right' }],
    [3, 13, { kind: 'aux', id: 'wordometer-start-stop', name: 'Wordometer Start/Stop' }],
    [3, 14, { kind: 'aux', id: 'timer-start-stop', name: 'Timer Start/Stop' }],
    [3, 15, { kind: 'aux', id: 'timer-reset', name: 'Timer Reset' }],
    [5, 12, { kind: 'joystick', direction: 'down' }],
    [5, 16, { kind: 'joystick', direction: 'press' }],
    [12, 5, { kind: 'joystick', direction: 'down' }],
    [15, 5, { kind: 'joystick', direction: 'left' }],
    [3, 16, undefined],
    [5, 11, undefined],
  ])('(%i, %i) is %j', (row, col, expected) => {
    const entry = tallowmereMatrix(row, col);
    if (expected === undefined) return expect(entry).toBeUndefined();
    if (entry?.kind === 'key') return expect({ kind: 'key', id: entry.key.id }).toEqual(expected);
    expect(entry).toMatchObject(expected);
  });

  it('answers keys only: the timer button is not a key', () => {
    expect(tallowmereKeyAt(2, 0)?.id).toBe('qwe-tab');
    expect(tallowmereKeyAt(3, 14)).toBeUndefined();
  });
});

describe('legends', () => {
  it.each([
    ['num-grave', { top: '~', bottom: '`' }],
    ['num-1', { top: '!', bottom: '1' }],
    ['num-equal', { top: '+', bottom: '=' }],
    ['qwe-backslash', { top: '|', bottom: '\\' }],
    ['home-quote', { top: '"', bottom: "'" }],
    ['zxcv-slash', { top: '?', bottom: '/' }],
    ['qwe-q', 'Q'],
    ['nav-page-up', 'Page\nUp'],
    ['zxcv-shift-r', 'Shift'],
    ['fn-escape', undefined],
    ['bot-space', undefined],
    ['nav-left', undefined],
  ])('%s prints %j', (id, legend) => {
    expect(tallowmereKey(id)?.legend).toEqual(legend);
  });

  it.each([
    ['nav-page-up', 'Page Up'],
    ['zxcv-shift-l', 'Shift (Left)'],
    ['qwe-tab', 'Tab'],
    ['num-1', '! 1'],
    ['fn-dnd', 'Focus / DND'],
  ])('%s is called %s', (id, name) => {
    expect(keyDisplayName(tallowmereKey(id)!)).toBe(name);
  });

  it('prints the Nimbo words lower-case on wide keys and its quote key with typographic quotes', () => {
    const nimbo = new Map(nimboKeys.map((k) => [k.id, k]));
    expect(nimbo.get('home-quote')).toEqual({ id: 'home-quote', code: 48, legend: { top: '”', bottom: '’' }, us: "'", wide: false });
    expect(nimbo.get('num-2')).toEqual({ id: 'num-2', code: 11, legend: { top: '@', bottom: '2' }, us: '2', wide: false });
    expect(nimbo.get('bot-pgdn')).toEqual({ id: 'bot-pgdn', code: 117, legend: 'pg dn', wide: true });
    expect(nimbo.get('bot-space')).toEqual({ id: 'bot-space', code: 65, wide: false });
  });
});

describe('writing-device keys', () => {
  it('holds each key by X11 code with name, row, width, label and US character', () => {
    expect(writingDeviceKey(49)).toEqual({ code: 49, name: 'TLDE', row: 1, width: 1.05, us: '`', remappable: true });
    expect(writingDeviceKey(22)).toEqual({ code: 22, name: 'BKSP', row: 1, width: 1.55, label: 'backspace', remappable: false });
    expect(writingDeviceKey(65)).toEqual({ code: 65, name: 'SPCE', row: 5, width: 5.7, label: 'space', remappable: true });
    expect(writingDeviceKey(48)?.us).toBe("'");
    expect(writingDeviceKey(61)?.us).toBe('/');
    expect(writingDeviceKey(9)).toBeUndefined();
  });

  it('marks exactly 10..21, 24..35, 38..49, 51..61 and 65 remappable', () => {
    const expected = [
      ...Array.from({ length: 12 }, (_, i) => 10 + i),
      ...Array.from({ length: 12 }, (_, i) => 24 + i),
      ...Array.from({ length: 12 }, (_, i) => 38 + i),
      ...Array.from({ length: 11 }, (_, i) => 51 + i),
      65,
    ];
    expect(writingDeviceKeys.filter((k) => k.remappable).map((k) => k.code).sort((a, b) => a - b)).toEqual(expected);
  });

  it('pairs shifted characters from the one partner table', () => {
    expect(usShifted('2')).toBe('@');
    expect(usShifted('a')).toBeUndefined();
  });
});

describe('panel codes', () => {
  it.each([
    [267, { panel: 'folder', index: 0, position: 'A' }],
    [269, { panel: 'folder', index: 2, position: 'C' }],
    [264, { panel: 'wifi', index: 0, position: 'off' }],
    [266, { panel: 'wifi', index: 2, position: 'new' }],
    [259, undefined],
    [270, undefined],
  ])('X11 code %i is %j', (code, expected) => {
    expect(panelPositionOfKeyCode(code)).toEqual(expected);
  });

  it('gives the X11 code of a position', () => {
    expect(panelKeyCode('folder', 1)).toBe(268);
    expect(panelKeyCode('wifi', 3)).toBeUndefined();
  });
});

describe('loaders name the file and the entry of a bad shape', () => {
  it.each([
    [() => readUsShifted({ pairs: [{ us: '1', shifted: '!' }, { us: '1', shifted: '?' }] }), 'data/us-shifted.json: pairs[1]: expected an id not used before (1 repeats)'],
    [() => readUsShifted({}), 'data/us-shifted.json: pairs: expected a list'],
    [
      () => readTallowmereTable({ rows: [[{ id: 'a', legend: 3 }]], matrix_extras: [] }),
      'data/tallowmere-keys.json: rows[0][0] ("a").legend: expected an object',
    ],
    [
      () => readTallowmereTable({ rows: [[{ id: 'a', us: 'a', legend: 'A' }]], matrix_extras: [] }),
      'data/tallowmere-keys.json: rows[0][0] ("a"): expected either "us" or "legend", not both',
    ],
    [
      () => readTallowmereTable({ rows: [[{ id: 'a' }, { id: 'a' }]], matrix_extras: [] }),
      'data/tallowmere-keys.json: rows[0][1] ("a"): expected an id not used before (a repeats)',
    ],
    [
      () => readTallowmereTable({ rows: [[{ id: 'a' }]], matrix_extras: [{ row: 0, col: 0, kind: 'joystick', direction: 'up' }] }),
      'data/tallowmere-keys.json: matrix_extras[0]: expected a matrix position that no key holds (0,0 does)',
    ],
    [
      () => readTallowmereTable({ rows: [], matrix_extras: [{ row: 5, col: 12, kind: 'joystick', direction: 'sideways' }] }),
      'data/tallowmere-keys.json: matrix_extras[0].direction: expected one of "down", "right", "up", "left", "press"',
    ],
    [
      () => readWritingDeviceTable({ keys: [{ code: 300, name: 'X', row: 1, width: 1, remappable: false }] }),
      'data/writing-device-keys.json: keys[0] (300).code: expected a whole number from 8 to 255',
    ],
    [
      () => readWritingDeviceTable({ keys: [{ code: 10, name: 'AE01', row: 1, width: 0, remappable: true }] }),
      'data/writing-device-keys.json: keys[0] (10).width: expected a positive number',
    ],
    [
      () => readPanelCodes({ x11_offset: 8, panels: [{ panel: 'volume', positions: [] }] }),
      'data/panel-codes.json: panels[0].panel: expected one of "folder", "wifi"',
    ],
    [() => readNimboTable({ rows: [[{ id: 'k', code: 10, wide: 'yes' }]] }), 'data/nimbo-keys.json: rows[0][0] ("k").wide: expected true or false'],
  ])('%#', (read, message) => {
    expect(read).toThrow(message);
  });
});

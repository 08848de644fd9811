import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { blockedReason, keymapName, keymapRowDetail, newKeymapCode, savePlan } from './editor-rules';
import { baseLabel, offGridKeyName } from './keymap-tables';
import { keysymTier, resolveKeysym, suggestKeysyms, unicodeFormCodePoint } from './keysym-rules';
import { listToSave, normaliseKeymaps, unreadableEntries, type CustomKeymap } from './normalise';

const o = (keycode: number, level: number, keysym: string) => ({ keycode, level, keysym });
// 70 distinct valid overrides: 35 keys at levels 0 and 1.
const keys = [...Array.from({ length: 12 }, (_, i) => 10 + i), ...Array.from({ length: 12 }, (_, i) => 24 + i), ...Array.from({ length: 11 }, (_, i) => 38 + i)];
const many = keys.flatMap((k) => [o(k, 0, 'a'), o(k, 1, 'A')]);

describe('normalising a stored list', () => {
  it('drops a three-digit code, an unknown base and a shift-only keymap, and cuts the rest to 64 overrides', () => {
    expect(many).toHaveLength(70);
    const list = normaliseKeymaps(
      [
        { code: 'custom_100', base: 'de', overrides: [o(10, 0, 'b')] },
        { code: 'custom_2', base: 'xx', overrides: [o(10, 0, 'b')] },
        { code: 'custom_3', base: 'de', overrides: [o(10, 1, 'B')] },
        { code: 'custom_4', base: 'fr', overrides: many },
      ],
      'marrowin',
    );
    expect(list).toEqual([{ code: 'custom_4', base: 'fr', overrides: many.slice(0, 64) }]);
  });

  it('skips overrides of keys the family cannot remap, bad levels and keysyms, and repeats of a key and level', () => {
    const [k] = normaliseKeymaps(
      [{ code: 'custom_1', base: 'en', overrides: [o(9, 0, 'a'), o(94, 0, 'a'), o(10, 4, 'a'), o(10, 0, 'nosuchsym'), o(10, 0, 'eacute'), o(10, 0, 'b'), o(10.5, 0, 'a'), o(11, 0, 'U00E9')] }],
      'nimbo',
    );
    expect(k!.overrides).toEqual([o(10, 0, 'eacute'), o(11, 0, 'U00E9')]);
    expect(normaliseKeymaps([{ code: 'custom_1', base: 'en', overrides: [o(94, 0, 'a')] }], 'marrowin')[0]!.overrides).toEqual([o(94, 0, 'a')]);
  });

  it('counts a keymap towards the 8, and lets it take its code, only when it keeps overrides after the level-0 rule', () => {
    const valid = (n: number) => ({ code: `custom_${n}`, base: 'en', overrides: [o(10, 0, 'a')] });
    const shiftOnly = { code: 'custom_9', base: 'en', overrides: [o(10, 1, 'A')] };
    const list = normaliseKeymaps([shiftOnly, ...[1, 2, 3, 4, 5, 6, 7].map(valid), { ...valid(9) }, valid(10)], 'nimbo');
    expect(list.map((k) => k.code)).toEqual(['custom_1', 'custom_2', 'custom_3', 'custom_4', 'custom_5', 'custom_6', 'custom_7', 'custom_9']);
  });

  it('keeps entries it cannot read and sends them back unchanged after an edit of another keymap', () => {
    const newer = { code: 'custom_100', base: 'en', overrides: [o(10, 0, 'a')], colour: 'teal' };
    const unknownBase = { code: 'custom_5', base: 'klingon', overrides: [o(10, 0, 'a')] };
    const stored = [newer, { code: 'custom_1', base: 'en', overrides: [o(10, 0, 'a')] }, unknownBase, 'junk'];
    const [mine] = normaliseKeymaps(stored, 'nimbo');
    const edited: CustomKeymap = { ...mine!, overrides: [o(10, 0, 'b') as never] };
    expect(listToSave([edited], unreadableEntries(stored))).toEqual([edited, newer, unknownBase]);
  });

  it('never throws on arbitrary JSON and is idempotent', () => {
    fc.assert(
      fc.property(fc.jsonValue(), fc.constantFrom('nimbo' as const, 'marrowin' as const), (json, family) => {
        const once = normaliseKeymaps(json, family);
        expect(normaliseKeymaps(once, family)).toEqual(once);
        unreadableEntries(json);
      }),
    );
    const arbitraryKeymap = fc.record({
      code: fc.constantFrom('custom_1', 'custom_2', 'custom_99', 'custom_100', 'x'),
      base: fc.constantFrom('en', 'de', 'id', 'zz'),
      overrides: fc.array(fc.record({ keycode: fc.integer({ min: 0, max: 140 }), level: fc.integer({ min: -1, max: 4 }), keysym: fc.constantFrom('a', 'A', 'eacute', 'U00E9', 'U0041', 'bad sym') })),
    });
    fc.assert(
      fc.property(fc.array(arbitraryKeymap, { maxLength: 12 }), (list) => {
        const once = normaliseKeymaps(list, 'marrowin');
        expect(normaliseKeymaps(once, 'marrowin')).toEqual(once);
        expect(once.length).toBeLessThanOrEqual(8);
      }),
    );
  });
});

describe('keysyms', () => {
  it.each([
    ['é', 'eacute'],
    [' é ', 'eacute'],
    ['ß', 'ssharp'],
    ['€', 'EuroSign'],
    ['ł', 'U0142'],
    ['😀', 'U1F600'],
    ['eacute', 'eacute'],
    ['dead_belowmacron', 'dead_belowmacron'],
    ['U0142', 'U0142'],
    [' ', 'space'],
  ])('%j resolves to %s', (typed, name) => {
    expect(resolveKeysym(typed)).toBe(name);
  });

  it.each([['hello'], [''], ['\u0085'], ['\uE000'], ['\uD800'], ['\uFFFE'], ['\u2028']])('refuses %j', (typed) => {
    expect(resolveKeysym(typed)).toBeUndefined();
  });

  it('accepts only canonical Unicode forms of valid characters', () => {
    expect([unicodeFormCodePoint('U00E9'), unicodeFormCodePoint('U1F600')]).toEqual([0xe9, 0x1f600]);
    for (const form of ['U00e9', 'U000E9', 'UD800', 'UFDD0', 'U1FFFE', 'UE000', 'U0085', 'U001F', 'U110000', 'UF0000']) {
      expect(keysymTier(form), form).toBeUndefined();
    }
    expect([keysymTier('a'), keysymTier('dead_caron'), keysymTier('U00E9'), keysymTier('dead_currency')]).toEqual([1, 2, 2, 3]);
  });

  it('suggests up to 12 symbols by name or glyph, leaving out the current one', () => {
    expect(suggestKeysyms('acute', 'eacute').map((s) => s.name)).toEqual(['aacute', 'Aacute', 'Eacute', 'iacute', 'Iacute', 'oacute', 'Oacute', 'uacute', 'Uacute', 'yacute', 'Yacute', 'dead_acute']);
    expect(suggestKeysyms('€', null)).toEqual([{ name: 'EuroSign', glyph: '€' }]);
  });
});

describe('the editor', () => {
  it('names keymaps, rows, bases and off-grid keys', () => {
    expect([keymapName('custom_07'), keymapName('custom_x')]).toEqual(['Custom 7', 'Custom']);
    expect(keymapRowDetail({ code: 'custom_1', base: 'en', overrides: [o(10, 0, 'a') as never, o(10, 1, 'A') as never] })).toBe('English (US) · 1 key remapped');
    expect([baseLabel('en_gb'), baseLabel('es_latam'), baseLabel('zz')]).toEqual(['English (UK)', 'Spanish (Latin America)', 'zz']);
    expect([offGridKeyName(94), offGridKeyName(106), offGridKeyName(200)]).toEqual(['102nd key (ISO < >)', 'keypad /', 'key 200']);
  });

  it('gives a new keymap the first free code', () => {
    expect(newKeymapCode(['custom_1', 'custom_3'])).toBe('custom_2');
    expect(newKeymapCode([])).toBe('custom_1');
    expect(newKeymapCode(Array.from({ length: 99 }, (_, i) => `custom_${i + 1}`))).toBeUndefined();
  });

  it('blocks a field in error, an empty keymap and a shift-only key, in that order, and plans a clear', () => {
    const empty: CustomKeymap = { code: 'custom_2', base: 'en', overrides: [] };
    const shiftOnly: CustomKeymap = { code: 'custom_3', base: 'en', overrides: [{ keycode: 38, level: 1, keysym: 'A' }] };
    const name = (code: number) => `key ${code}`;
    expect(blockedReason([empty, shiftOnly], true, name)).toBe('The highlighted character field isn’t a symbol the device supports. Fix it first.');
    expect(blockedReason([shiftOnly, empty], false, name)).toBe('Custom 2 doesn’t remap anything yet — click a key to give it a character, or delete the keymap.');
    expect(blockedReason([shiftOnly], false, name)).toBe('Give key 38 on Custom 3 a normal (unshifted) character first — the device ignores shift-only remaps.');
    expect(savePlan([shiftOnly], [], 'nimbo')).toEqual({ kind: 'clear' });
    expect(savePlan([], [shiftOnly], 'nimbo')).toEqual({ kind: 'blocked' });
  });
});

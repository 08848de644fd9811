import { describe, expect, it } from 'vitest';
import { KEYSYMS } from './generated/keysyms';
import { isRemappable, keysymLabel, keysymOf, usCharacterOf } from './remappable';

describe('keysym table', () => {
  it('lists 208 names once each, 188 of tier 1, 13 of tier 2 and 7 of tier 3, in the editor’s order', () => {
    expect(new Set(KEYSYMS.map((k) => k.name)).size).toBe(208);
    expect([1, 2, 3].map((tier) => KEYSYMS.filter((k) => k.tier === tier).length)).toEqual([188, 13, 7]);
    expect(KEYSYMS.slice(60, 64).map((k) => k.name)).toEqual(['8', '9', 'comma', 'period']);
    expect(KEYSYMS.at(-1)).toEqual({ name: 'dead_belowmacron', tier: 3, char: null });
  });

  it('resolves deprecated aliases by value', () => {
    const byName = new Map(KEYSYMS.map((k) => [k.name, k.char]));
    expect([byName.get('Eth'), byName.get('eth'), byName.get('Thorn'), byName.get('Ooblique')]).toEqual(['Ð', 'ð', 'Þ', 'Ø']);
  });
});

describe('keysym labels', () => {
  it.each([
    ['a', 'a'],
    ['Q', 'Q'],
    ['7', '7'],
    ['comma', ','],
    ['quotedbl', '"'],
    ['asciitilde', '~'],
    ['eacute', 'é'],
    ['EuroSign', '€'],
    ['guillemotleft', '«'],
    ['leftsinglequotemark', '‘'],
    ['space', '␣'],
    ['dead_acute', '\u25CC\u0301'],
    ['dead_cedilla', '\u25CC\u0327'],
    ['dead_caron', 'dead_caron'],
    ['U0416', 'Ж'],
    ['U0085', 'U0085'],
    ['Hyper_L', 'Hyper_L'],
  ])('%s shows %s', (name, label) => {
    expect(keysymLabel(name)).toBe(label);
  });

  it.each([
    [' ', 'space'],
    ['é', 'eacute'],
    [',', 'comma'],
    ['Ð', 'Eth'],
    ['ð', 'eth'],
    ['"', 'quotedbl'],
    ['a', 'a'],
    ['Ж', undefined],
    ['␣', 'space'],
  ])('%j is the keysym %s', (character, name) => {
    expect(keysymOf(character)).toBe(name);
  });
});

describe('writing-device keys', () => {
  it.each([
    [49, '`', true],
    [10, '1', true],
    [35, ']', true],
    [51, '\\', true],
    [48, "'", true],
    [65, undefined, true],
    [22, undefined, false],
    [36, undefined, false],
    [108, undefined, false],
    [94, undefined, false],
  ])('code %i prints %j and is remappable: %s', (code, character, remappable) => {
    expect(usCharacterOf(code)).toBe(character);
    expect(isRemappable(code)).toBe(remappable);
  });
});

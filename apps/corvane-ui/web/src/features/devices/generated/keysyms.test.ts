import { describe, expect, it } from 'vitest';
import { KEYSYM_NAMES, renderKeysymModule } from '../../../../../../../tools/keysyms/gen-keysyms.mjs';

/** A keysymdef.h with every listed name, each defined as the given lines say or as a plain letter. */
function header(lines: string[]): string {
  const given = new Set(lines.map((l) => /XK_(\S+)/.exec(l)![1]));
  const rest = KEYSYM_NAMES.filter(([name]) => !given.has(name)).map(
    ([name]) => `#define XK_${name} ${name.startsWith('dead_') ? '0xfe50' : '0x0061'}`,
  );
  return [...lines, ...rest].join('\n');
}

const entry = (module: string, name: string) => new RegExp(`\\{ name: ${JSON.stringify(name)}, tier: \\d, char: ([^ ]+) \\}`).exec(module)?.[1];

describe('keysym table generator', () => {
  it('takes a deprecated alias’s character from the definition that names its value', () => {
    const module = renderKeysymModule(
      header([
        '#define XK_Eth                           0x00d0  /* deprecated */',
        '#define XK_ETH                           0x00d0  /* U+00D0 LATIN CAPITAL LETTER ETH */',
        '#define XK_EuroSign                      0x20ac  /* U+20AC EURO SIGN */',
        '#define XK_endash                        0x0aaa  /* U+2013 EN DASH */',
        '#define XK_emdash                        0x0aa9  /*(U+2014 EM DASH)*/',
        '#define XK_ssharp                        0x00df',
        '#define XK_oe                            0x1000153',
      ]),
    );
    expect([entry(module, 'Eth'), entry(module, 'EuroSign'), entry(module, 'endash'), entry(module, 'emdash')]).toEqual([
      '"Ð"',
      '"€"',
      '"–"',
      '"—"',
    ]);
    expect([entry(module, 'ssharp'), entry(module, 'oe'), entry(module, 'dead_acute')]).toEqual(['"ß"', '"œ"', 'null']);
  });

  it.each([
    ['#define XK_comma 0xffff', 'XK_comma (0xffff) has no character'],
    ['#define XK_notcomma 0x002c', 'keysymdef.h defines no XK_comma'],
  ])('refuses %s', (line, message) => {
    const text = header([line]).replace(/^#define XK_comma 0x0061$/m, '');
    expect(() => renderKeysymModule(text)).toThrow(message);
  });
});

// What a writing device's key prints and may print: the US character of an X11 key code, whether
// a custom keymap may change the key, and the characters of keysym names for remapped legends.
import { KEYSYMS } from './generated/keysyms';
import { writingDeviceKey } from './key-tables';

export function usCharacterOf(code: number): string | undefined {
  return writingDeviceKey(code)?.us;
}

export function isRemappable(code: number): boolean {
  return writingDeviceKey(code)?.remappable ?? false;
}

/** Dead keys show their combining mark on a dotted circle. */
const DEAD_KEY_MARKS: Readonly<Record<string, string>> = {
  dead_acute: '\u0301',
  dead_grave: '\u0300',
  dead_circumflex: '\u0302',
  dead_diaeresis: '\u0308',
  dead_tilde: '\u0303',
  dead_cedilla: '\u0327',
};
const DOTTED_CIRCLE = '\u25CC';
const SPACE_LABEL = '␣';

const characterOfName = new Map(KEYSYMS.flatMap((k) => (k.char === null ? [] : [[k.name, k.char] as const])));

/** The character a Unicode form ("U" and 4 to 6 hex digits) names, if it is one a legend can show. */
function unicodeFormCharacter(name: string): string | undefined {
  if (!/^U[0-9A-F]{4,6}$/.test(name)) return undefined;
  const cp = Number.parseInt(name.slice(1), 16);
  const shown = cp >= 0x20 && cp <= 0x10ffff && !(cp >= 0x7f && cp <= 0x9f) && !(cp >= 0xd800 && cp <= 0xdfff);
  return shown ? String.fromCodePoint(cp) : undefined;
}

export function keysymLabel(name: string): string {
  if ([...name].length === 1) return name;
  if (name === 'space') return SPACE_LABEL;
  const mark = DEAD_KEY_MARKS[name];
  if (mark !== undefined) return DOTTED_CIRCLE + mark;
  return characterOfName.get(name) ?? unicodeFormCharacter(name) ?? name;
}

const keysymOfLabel = new Map<string, string>();
for (const { name } of KEYSYMS) {
  const label = keysymLabel(name);
  if ([...label].length === 1 && !keysymOfLabel.has(label)) keysymOfLabel.set(label, name);
}

/** The first keysym, in list order, whose label is the character; a blank is "space". */
export function keysymOf(character: string): string | undefined {
  if (character === ' ') return 'space';
  return keysymOfLabel.get(character);
}

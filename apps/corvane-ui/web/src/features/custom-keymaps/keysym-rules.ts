// Which symbol names a custom keymap may print, and how what the user types becomes one: a listed
// name, else the name of the typed character, else the character's canonical Unicode form.
import { KEYSYMS } from '../devices/generated/keysyms';
import { keysymLabel, keysymOf } from '../devices/remappable';

const TIER_OF = new Map(KEYSYMS.map((k) => [k.name, k.tier]));
const NAME_SHAPE = /^[A-Za-z0-9_]{1,32}$/;
const UNICODE_SHAPE = /^U[0-9A-F]{4,6}$/;

/** Whether a code point may be written as a Unicode form. */
export function isFormCharacter(cp: number): boolean {
  if (cp < 32 || cp > 0x10ffff) return false;
  if (cp >= 127 && cp <= 159) return false;
  if (cp >= 0xd800 && cp <= 0xdfff) return false;
  if (cp >= 0xfdd0 && cp <= 0xfdef) return false;
  if ((cp & 0xffff) === 0xfffe || (cp & 0xffff) === 0xffff) return false;
  if ((cp >= 0xe000 && cp <= 0xf8ff) || cp >= 0xf0000) return false;
  return cp !== 0x2028 && cp !== 0x2029;
}

/** "U" and the code point in upper-case hexadecimal, zero-padded to four digits. */
export function unicodeFormOf(cp: number): string {
  return `U${cp.toString(16).toUpperCase().padStart(4, '0')}`;
}

/** The character of a canonical Unicode form naming a valid character; none for anything else. */
export function unicodeFormCodePoint(name: string): number | undefined {
  if (!UNICODE_SHAPE.test(name)) return undefined;
  const cp = Number.parseInt(name.slice(1), 16);
  return isFormCharacter(cp) && unicodeFormOf(cp) === name ? cp : undefined;
}

/** The tier of an accepted keysym (a Unicode form counts as tier 2); none when it is not accepted. */
export function keysymTier(name: unknown): 1 | 2 | 3 | undefined {
  if (typeof name !== 'string' || !NAME_SHAPE.test(name)) return undefined;
  const listed = TIER_OF.get(name);
  if (listed !== undefined) return listed;
  return unicodeFormCodePoint(name) !== undefined ? 2 : undefined;
}

/** What a typed text stands for: a symbol name as is, else one character's symbol; none when neither. */
export function resolveKeysym(typed: string): string | undefined {
  for (const text of typed === typed.trim() ? [typed] : [typed, typed.trim()]) {
    if (text === '') continue;
    if (keysymTier(text) !== undefined) return text;
    const chars = [...text];
    if (chars.length !== 1) continue;
    const listed = keysymOf(text);
    if (listed !== undefined) return listed;
    const cp = text.codePointAt(0)!;
    if (isFormCharacter(cp)) return unicodeFormOf(cp);
  }
  return undefined;
}

export const MAX_SUGGESTIONS = 12;

/** Up to 12 listed symbols whose name, a blank and glyph contain the typed text; the current one left out. */
export function suggestKeysyms(typed: string, current: string | null): { name: string; glyph: string }[] {
  const needle = typed.trim().toLowerCase();
  const out: { name: string; glyph: string }[] = [];
  for (const { name } of KEYSYMS) {
    if (name === current) continue;
    const glyph = keysymLabel(name);
    if (needle !== '' && !`${name} ${glyph}`.toLowerCase().includes(needle)) continue;
    out.push({ name, glyph });
    if (out.length === MAX_SUGGESTIONS) break;
  }
  return out;
}

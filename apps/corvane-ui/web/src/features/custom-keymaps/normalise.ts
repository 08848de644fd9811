// The account's list of custom keymaps as the editor holds it. Reading keeps what the device would
// use: valid codes and bases, overrides the family accepts, the first of each key and level, and
// only keys that have a normal (level-0) character. Entries this program cannot read (a base or a
// code from a newer program) stay out of the editor but go back unchanged on every save, so
// editing one keymap never erases another from the account.
import { ACCEPTED_BASES, isRemappableCode, MAX_KEYMAPS, MAX_OVERRIDES, type KeymapFamily, type ShiftLevel } from './keymap-tables';
import { keysymTier } from './keysym-rules';

export interface KeymapOverride {
  keycode: number;
  level: ShiftLevel;
  keysym: string;
}

export interface CustomKeymap {
  code: string;
  base: string;
  overrides: KeymapOverride[];
}

const CODE_SHAPE = /^custom_[0-9]{1,2}$/;
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isWhole = (v: unknown, min: number, max: number): v is number => typeof v === 'number' && Number.isInteger(v) && v >= min && v <= max;

function readOverrides(value: unknown, family: KeymapFamily): KeymapOverride[] {
  const out: KeymapOverride[] = [];
  const seen = new Set<string>();
  for (const raw of Array.isArray(value) ? value : []) {
    if (out.length === MAX_OVERRIDES) break;
    if (!isObject(raw)) continue;
    const { keycode, level, keysym } = raw;
    if (!isWhole(keycode, 9, 255) || !isRemappableCode(family, keycode)) continue;
    if (!isWhole(level, 0, 3) || keysymTier(keysym) === undefined) continue;
    const at = `${keycode}:${level}`;
    if (seen.has(at)) continue;
    seen.add(at);
    out.push({ keycode, level: level as ShiftLevel, keysym: keysym as string });
  }
  return out;
}

/** Overrides of keys that have a normal character; the device ignores the others. */
export function withoutShiftOnly(overrides: readonly KeymapOverride[]): KeymapOverride[] {
  const normal = new Set(overrides.filter((o) => o.level === 0).map((o) => o.keycode));
  return overrides.filter((o) => normal.has(o.keycode));
}

/**
 * The keymaps the device would use, at most 8. A keymap counts, and takes its code, only when it
 * keeps overrides after shift-only keys are dropped, so a shift-only keymap never pushes out a
 * valid one after it.
 */
export function normaliseKeymaps(value: unknown, family: KeymapFamily): CustomKeymap[] {
  const out: CustomKeymap[] = [];
  const codes = new Set<string>();
  for (const raw of Array.isArray(value) ? value : []) {
    if (out.length === MAX_KEYMAPS) break;
    if (!isObject(raw) || typeof raw['code'] !== 'string' || !CODE_SHAPE.test(raw['code'])) continue;
    if (typeof raw['base'] !== 'string' || !ACCEPTED_BASES.has(raw['base'])) continue;
    const overrides = withoutShiftOnly(readOverrides(raw['overrides'], family));
    if (overrides.length === 0 || codes.has(raw['code'])) continue;
    codes.add(raw['code']);
    out.push({ code: raw['code'], base: raw['base'], overrides });
  }
  return out;
}

/** An entry another program wrote that this one cannot read: a keymap-like record with a code or base it does not know. */
function isUnreadable(raw: unknown): boolean {
  if (!isObject(raw) || typeof raw['code'] !== 'string' || !raw['code'].startsWith('custom_')) return false;
  return !CODE_SHAPE.test(raw['code']) || typeof raw['base'] !== 'string' || !ACCEPTED_BASES.has(raw['base']);
}

/** The stored entries the editor leaves alone, exactly as they came. */
export function unreadableEntries(value: unknown): unknown[] {
  return (Array.isArray(value) ? value : []).filter(isUnreadable);
}

/** What a save sends: the edited keymaps, then every entry this program could not read. */
export function listToSave(keymaps: readonly CustomKeymap[], kept: readonly unknown[]): unknown[] {
  return [...keymaps, ...kept];
}

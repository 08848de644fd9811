// The custom-keymap editor's rules: names and row texts, the code a new keymap takes, what blocks
// a save, and whether a save clears the account's list.
import { baseLabel, basesByLabel, MAX_KEYMAPS, SHIFT_ONLY_NOTE, type ShiftLevel } from './keymap-tables';
import { normaliseKeymaps, withoutShiftOnly, type CustomKeymap } from './normalise';
import type { KeymapFamily } from './keymap-tables';

/** "custom_3" is "Custom 3"; a code whose rest is no number is "Custom". */
export function keymapName(code: string): string {
  const rest = code.startsWith('custom_') ? code.slice('custom_'.length) : '';
  return /^[0-9]+$/.test(rest) ? `Custom ${Number(rest)}` : 'Custom';
}

export function remappedKeyCount(keymap: CustomKeymap): number {
  return new Set(keymap.overrides.map((o) => o.keycode)).size;
}

/** "German · 3 keys remapped". */
export function keymapRowDetail(keymap: CustomKeymap): string {
  const n = remappedKeyCount(keymap);
  return `${baseLabel(keymap.base)} · ${n} ${n === 1 ? 'key' : 'keys'} remapped`;
}

/** The first free code from "custom_1" to "custom_99"; none when all are taken. */
export function newKeymapCode(taken: Iterable<string>): string | undefined {
  const used = new Set(taken);
  for (let n = 1; n <= 99; n++) if (!used.has(`custom_${n}`)) return `custom_${n}`;
  return undefined;
}

export const FULL_LIST_NOTE = `You can keep up to ${MAX_KEYMAPS} keymaps — delete one to make room.`;
export const FIELD_ERROR_REASON = 'The highlighted character field isn’t a symbol the device supports. Fix it first.';

export function isChanged(saved: readonly CustomKeymap[], working: readonly CustomKeymap[]): boolean {
  return JSON.stringify(saved) !== JSON.stringify(working);
}

/** Why the working list cannot be saved as it stands; null when it can. */
export function blockedReason(working: readonly CustomKeymap[], fieldInError: boolean, keyName: (code: number) => string): string | null {
  if (fieldInError) return FIELD_ERROR_REASON;
  const empty = working.find((k) => k.overrides.length === 0);
  if (empty) return `${keymapName(empty.code)} doesn’t remap anything yet — click a key to give it a character, or delete the keymap.`;
  for (const keymap of working) {
    const kept = new Set(withoutShiftOnly(keymap.overrides).map((o) => o.keycode));
    const shiftOnly = keymap.overrides.find((o) => !kept.has(o.keycode));
    if (shiftOnly) return `Give ${keyName(shiftOnly.keycode)} on ${keymapName(keymap.code)} a normal (unshifted) character first — ${SHIFT_ONLY_NOTE}.`;
  }
  return null;
}

export type SavePlan = { kind: 'clear' } | { kind: 'blocked' } | { kind: 'save'; list: CustomKeymap[] };

/** An emptied list clears the account; a list that normalises to nothing is not written. */
export function savePlan(saved: readonly CustomKeymap[], working: readonly CustomKeymap[], family: KeymapFamily): SavePlan {
  if (working.length === 0) return saved.length > 0 ? { kind: 'clear' } : { kind: 'save', list: [] };
  const list = normaliseKeymaps(working, family);
  return list.length === 0 ? { kind: 'blocked' } : { kind: 'save', list };
}

/** The keymap with one key's level set to a keysym, or cleared with null. */
export function withOverride(keymap: CustomKeymap, keycode: number, level: ShiftLevel, keysym: string | null): CustomKeymap {
  const rest = keymap.overrides.filter((o) => !(o.keycode === keycode && o.level === level));
  return { ...keymap, overrides: keysym === null ? rest : [...rest, { keycode, level, keysym }] };
}

export function withoutKey(keymap: CustomKeymap, keycode: number): CustomKeymap {
  return { ...keymap, overrides: keymap.overrides.filter((o) => o.keycode !== keycode) };
}

export function overrideAt(keymap: CustomKeymap | undefined, keycode: number, level: ShiftLevel): string | null {
  return keymap?.overrides.find((o) => o.keycode === keycode && o.level === level)?.keysym ?? null;
}

export const LAYOUTS_OFFERED = 16;

/** The starting layouts whose label or code contains the typed text, by label. */
export function matchingBases(bases: readonly string[], typed: string): string[] {
  const needle = typed.trim().toLowerCase();
  return basesByLabel(bases).filter((code) => needle === '' || baseLabel(code).toLowerCase().includes(needle) || code.toLowerCase().includes(needle));
}

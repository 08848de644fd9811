// What a custom keymap may hold: the base layouts each family can start from and the bases a
// stored record may name, the key codes a family lets a keymap change, the names of keys that are
// not on the key grid, and the four shift levels.
import { deviceLanguage } from '../devices/device-languages';

export type KeymapFamily = 'nimbo' | 'marrowin' | 'smart-hearthdeck';

export function keymapFamilyOf(family: string): KeymapFamily | null {
  return family === 'nimbo' || family === 'marrowin' || family === 'smart-hearthdeck' ? family : null;
}

const words = (s: string) => s.trim().split(/\s+/);

export const NIMBO_BASES: readonly string[] = words(`
  en en_intl bg bg_ph cs da da_dv de de_neo de_dv de_sw en_colemak en_dvorak en_intl_altgr es es_dv eurkey fr fr_be
  fr_bp fr_ca fr_ch fr_dv hu it lv2 lva nl no no_dv pl pl_2 pl_prog pl_dv pt pt_br ru sk sl sv sw_dv tr sq be bs hr et fo
  fi is lt mk mt sr_latin sr_cyrillic uk ga eo eo_en tk can`);

export const GRID_BASES: readonly string[] = words(`
  sq ara hy az bm be bs bg bg_ph can en_colemak hr cs da da_dv nl en_dvorak en en_gb en_intl en_intl_altgr eo_en eo et
  eurkey fo fi fr fr_be fr_bp fr_ca fr_dv fr_ch ka de_neo de de_dv de_sw el ha he hu is ga it kk ku ky lo lv2 lva ln lt
  mk ms mt mn no no_dv ps fa pl_2 pl_dv pl_prog pl pt pt_br pt_nt ro ru sr_cyrillic sr_latin sk sl es es_latam es_dv sw
  sv sw_dv tg tr tk uk uz vi wo il`);

/** Every base a stored keymap may name. */
export const ACCEPTED_BASES: ReadonlySet<string> = new Set([...GRID_BASES, 'id', 'ph', 'th', 'tr_f', 'ur', 'cs_qwerty', 'sk_qwerty']);

/** The bases a new keymap of the family may start from. */
export function startingBases(family: KeymapFamily): readonly string[] {
  return family === 'nimbo' ? NIMBO_BASES : GRID_BASES;
}

const OWN_LABELS: Readonly<Record<string, string>> = { en: 'English (US)', en_gb: 'English (UK)', es_latam: 'Spanish (Latin America)' };

export function baseLabel(code: string): string {
  return OWN_LABELS[code] ?? deviceLanguage(code)?.name ?? code;
}

/** Bases as a menu offers them: sorted by label. */
export function basesByLabel(codes: readonly string[]): string[] {
  return [...codes].sort((a, b) => baseLabel(a).localeCompare(baseLabel(b)) || a.localeCompare(b));
}

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** Modifier, lock and basic editing keys keep their printed roles on every family. */
export const NEVER_REMAPPABLE: ReadonlySet<number> = new Set([9, 22, 23, 36, 37, 50, 62, 64, 66, 74, 75, 105, 108, 133, 134]);

const NIMBO_CODES = [...range(10, 21), ...range(24, 35), ...range(38, 49), ...range(51, 61), 65];
const GRID_CODES = new Set([...NIMBO_CODES, 94, 63, ...range(79, 91), 106]);
const NIMBO_SET = new Set(NIMBO_CODES);

export function isRemappableCode(family: KeymapFamily, code: number): boolean {
  if (NEVER_REMAPPABLE.has(code)) return false;
  return family === 'nimbo' ? NIMBO_SET.has(code) : GRID_CODES.has(code);
}

const OFF_GRID_NAMES: Readonly<Record<number, string>> = {
  94: '102nd key (ISO < >)',
  63: 'keypad *',
  79: 'keypad 7',
  80: 'keypad 8',
  81: 'keypad 9',
  82: 'keypad -',
  83: 'keypad 4',
  84: 'keypad 5',
  85: 'keypad 6',
  86: 'keypad +',
  87: 'keypad 1',
  88: 'keypad 2',
  89: 'keypad 3',
  90: 'keypad 0',
  91: 'keypad .',
  106: 'keypad /',
};

/** How a key that is not on the key grid is named. */
export function offGridKeyName(code: number): string {
  return OFF_GRID_NAMES[code] ?? `key ${code}`;
}

export type ShiftLevel = 0 | 1 | 2 | 3;

export const SHIFT_ONLY_NOTE = 'the device ignores shift-only remaps';

export const SHIFT_LEVELS: readonly { level: ShiftLevel; name: string; hint: string; held: readonly number[] }[] = [
  { level: 0, name: 'Normal', hint: `What every key prints unshifted. A remap needs its normal character first — ${SHIFT_ONLY_NOTE}.`, held: [] },
  { level: 1, name: 'Shift', hint: 'What every key prints with Shift held.', held: [50, 62] },
  { level: 2, name: 'Alt Gr', hint: 'What every key prints with Alt Gr held — the third glyph set, common for European symbols.', held: [108] },
  { level: 3, name: 'Shift + Alt Gr', hint: 'What every key prints with Shift and Alt Gr held together — the fourth glyph set.', held: [50, 62, 108] },
];

export const MAX_KEYMAPS = 8;
export const MAX_OVERRIDES = 64;

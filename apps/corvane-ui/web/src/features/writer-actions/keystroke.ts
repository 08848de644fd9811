// Keystrokes of the writer-action catalog and their two text forms: the one shown ("Ctrl+Shift+Z")
// and the one typed into the catalog editor, which accepts the common modifier words.

export const MODIFIER_ORDER = ['cmd', 'ctrl', 'alt', 'shift', 'meta'] as const;
export type Modifier = (typeof MODIFIER_ORDER)[number];

export interface Keystroke {
  modifiers: string[];
  key: string;
}

const SHOWN: Readonly<Record<string, string>> = { cmd: 'Cmd', ctrl: 'Ctrl', alt: 'Alt', shift: 'Shift', meta: 'Meta' };

const WORDS: Readonly<Record<string, Modifier>> = {
  cmd: 'cmd',
  command: 'cmd',
  ctrl: 'ctrl',
  control: 'ctrl',
  alt: 'alt',
  option: 'alt',
  opt: 'alt',
  shift: 'shift',
  meta: 'meta',
  super: 'meta',
  win: 'meta',
  windows: 'meta',
};

export function formatKeystroke(k: Keystroke): string {
  return [...k.modifiers.map((m) => (Object.hasOwn(SHOWN, m) ? SHOWN[m] : m)), k.key].join('+');
}

/** Modifiers without repeats, in the catalog's order; unknown names are dropped. */
export function orderedModifiers(modifiers: readonly string[]): Modifier[] {
  return MODIFIER_ORDER.filter((m) => modifiers.includes(m));
}

export type ParsedKeystroke = { ok: true; keystroke: Keystroke } | { ok: false; error: string };

export function parseKeystroke(input: string): ParsedKeystroke {
  const text = input.trim();
  if (text === '') return { ok: false, error: 'keystroke is empty' };
  const parts = text.split('+').map((p) => p.trim());
  const key = parts.pop()!;
  const found: Modifier[] = [];
  for (const word of parts) {
    if (word === '') return { ok: false, error: `stray or doubled "+" in "${text}" — write modifiers as e.g. "Cmd+Shift+Z"` };
    const lower = word.toLowerCase();
    const modifier = Object.hasOwn(WORDS, lower) ? WORDS[lower] : undefined;
    if (modifier === undefined) return { ok: false, error: `unknown modifier "${word}"` };
    found.push(modifier);
  }
  if (key === '') return { ok: false, error: `missing key after "+" in "${text}"` };
  return { ok: true, keystroke: { modifiers: orderedModifiers(found), key: [...key].length === 1 ? key.toUpperCase() : key } };
}

// Macros as the keymap document keeps them, and the rules of the macros page: ids from names, the
// device form of a step list, the texts that describe a macro, and what is selected after a delete.
import { keyComboLabel, stepModifiers, type ChainEntry, type KeymapAction } from '../devices/adapt';
import { isObject, type DeviceStep, type MacroRecord } from '../keymap/document';

export const DEVICE_STEP_DELAY_MS = 10;
export const DEFAULT_DEVICE_STEP_LIMIT = 4;
export const LONGEST_RECORDED_PAUSE_MS = 2000;

/** The keyboard's step limit from the device's limits, or the default when it does not say. */
export function deviceStepLimit(limits: unknown): number {
  const max = isObject(limits) ? limits['macro_max_steps'] : undefined;
  return typeof max === 'number' && Number.isInteger(max) && max >= 0 ? max : DEFAULT_DEVICE_STEP_LIMIT;
}

/** A new macro's id: the name as a slug ("macro" when nothing is left), made unique with "-2", "-3"… */
export function macroIdFromName(name: string, taken: readonly string[]): string {
  const slug =
    name
      .trim()
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '-')
      .replace(/^-+|-+$/g, '') || 'macro';
  const used = new Set(taken);
  if (!used.has(slug)) return slug;
  for (let n = 2; ; n++) if (!used.has(`${slug}-${n}`)) return `${slug}-${n}`;
}

// The keyboard takes its modifiers in this order, with "meta" where keycode actions say "cmd".
const DEVICE_MODIFIER_ORDER = ['shift', 'ctrl', 'alt', 'meta'] as const;

export function deviceModifiers(modifiers: unknown): string[] {
  const present = new Set<string>(stepModifiers(modifiers));
  return DEVICE_MODIFIER_ORDER.filter((m) => present.has(m));
}

/** The device steps of chain entries, or null when any entry is not a keystroke. */
export function deviceStepsOf(entries: readonly ChainEntry[]): DeviceStep[] | null {
  if (!entries.every((e) => e.action.kind === 'keycode')) return null;
  return entries.map((e) => ({
    keycode: typeof (e.action as { key?: unknown }).key === 'string' ? (e.action as { key: string }).key : '',
    modifiers: deviceModifiers((e.action as { modifiers?: unknown }).modifiers),
    delay_ms: e.delay_ms,
  }));
}

/** Device steps as keycode chain entries, for macros stored without a chain. */
export function entriesOfDeviceSteps(steps: readonly DeviceStep[]): ChainEntry[] {
  return steps.map((s) => {
    const action: KeymapAction = { kind: 'keycode', key: s.keycode, modifiers: stepModifiers(s.modifiers).map((m) => (m === 'meta' ? 'cmd' : m)) };
    return { action, delay_ms: s.delay_ms };
  });
}

/** The chain entries a macro opens with in the editor. */
export function macroEntries(macro: MacroRecord): ChainEntry[] {
  return macro.chain ?? entriesOfDeviceSteps(macro.steps);
}

export function fitNote(entries: readonly ChainEntry[], limit: number): string {
  const steps = deviceStepsOf(entries);
  if (steps === null) return 'Uses rich steps (apps, links, device actions). Runs through Corvane when a bound key fires.';
  if (steps.length <= limit) return `Runs on the keyboard. No Corvane required (${steps.length}/${limit} device steps).`;
  return `Exceeds the keyboard’s ${limit}-step limit. Runs through Corvane when a bound key fires.`;
}

/** The record a save writes: device steps only when every entry is a keystroke. */
export function savedMacro(id: string, entries: readonly ChainEntry[]): MacroRecord {
  return { id, steps: deviceStepsOf(entries) ?? [], chain: [...entries] };
}

/** The macros list with a macro put in place of the one with its id, or appended. */
export function withMacro(macros: readonly unknown[], macro: MacroRecord): unknown[] {
  const at = macros.findIndex((m) => isObject(m) && m['id'] === macro.id);
  return at < 0 ? [...macros, macro] : macros.map((m, i) => (i === at ? macro : m));
}

export function withoutMacro(macros: readonly unknown[], id: string): unknown[] {
  return macros.filter((m) => !(isObject(m) && m['id'] === id));
}

const plusText = (step: DeviceStep) => [...step.modifiers, step.keycode === '' ? '(empty)' : step.keycode].join('+');

/** How the chain editor's macro menu describes a macro. */
export function macroSummary(macro: MacroRecord | undefined): string {
  if (macro === undefined) return '(unknown macro)';
  if (macro.steps.length === 0) return '(empty macro)';
  return macro.steps.slice(0, 2).map(plusText).join(', ') + (macro.steps.length > 2 ? ', …' : '');
}

export function macroOptions(macros: readonly MacroRecord[]): { value: string; label: string }[] {
  return macros.map((m) => ({ value: m.id, label: `${m.id} · ${macroSummary(m)}` }));
}

/** A list row's second line: "Empty", or the count and the first step. */
export function macroRowDetail(macro: MacroRecord): string {
  const steps = macro.steps;
  if (steps.length === 0) return 'Empty';
  const first = steps[0]!;
  const key = keyComboLabel(first.modifiers, first.keycode === '' ? '?' : first.keycode);
  return `${steps.length} ${steps.length === 1 ? 'step' : 'steps'} · ${key}${steps.length > 1 ? ' …' : ''}`;
}

export function byId(a: MacroRecord, b: MacroRecord): number {
  return a.id.localeCompare(b.id);
}

export function searchMacros(macros: readonly MacroRecord[], search: string): MacroRecord[] {
  const needle = search.trim().toLowerCase();
  return macros.filter((m) => m.id.includes(needle)).sort(byId);
}

/** After a delete: the macro now in the deleted one's place in id order, else the one before, else none. */
export function selectionAfterDelete(ids: readonly string[], deleted: string): string | null {
  const sorted = [...ids].sort((a, b) => a.localeCompare(b));
  const at = sorted.indexOf(deleted);
  const rest = sorted.filter((id) => id !== deleted);
  if (rest.length === 0) return null;
  if (at < 0) return rest[0]!;
  return rest[at] ?? rest[at - 1] ?? null;
}

export function deleteQuestion(id: string | undefined): string {
  const subject = id === undefined || id === '' ? 'This macro' : `“${id}”`;
  return `${subject} will be erased from the device, and any key bound to it will stop doing anything. This can’t be undone.`;
}

const step = (keycode: string, ...modifiers: string[]): DeviceStep => ({ keycode, modifiers, delay_ms: DEVICE_STEP_DELAY_MS });

export const EXAMPLE_MACROS: readonly MacroRecord[] = [
  {
    id: 'example-scene-break',
    steps: [step('enter'), step('enter'), step('8', 'shift'), step('space'), step('8', 'shift'), step('space'), step('8', 'shift'), step('enter'), step('enter')],
  },
  { id: 'example-note-to-self', steps: [step('enter'), step('t', 'shift'), step('o', 'shift'), step('d', 'shift'), step('o', 'shift'), step('space')] },
  { id: 'example-ellipsis', steps: [step('period'), step('period'), step('period')] },
];

export function missingExamples(macros: readonly MacroRecord[]): MacroRecord[] {
  const present = new Set(macros.map((m) => m.id));
  return EXAMPLE_MACROS.filter((m) => !present.has(m.id)).map((m) => structuredClone(m));
}

/** Ids of the device-macro editor: "<prefix>" and a UUID, or the time in base 36 and six random characters. */
export function randomId(
  prefix: string,
  uuid: (() => string) | null = globalThis.crypto?.randomUUID?.bind(globalThis.crypto) ?? null,
  now = Date.now,
  random = Math.random,
): string {
  if (uuid) return prefix + uuid();
  const tail = Array.from({ length: 6 }, () => Math.floor(random() * 36).toString(36)).join('');
  return `${prefix}${now().toString(36)}-${tail}`;
}


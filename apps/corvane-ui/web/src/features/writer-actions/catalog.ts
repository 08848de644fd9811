// The writer-action catalog as the service answers it, and what the pages derive from it: names of
// actions, the keystroke an application gets, and the `catalog.set` a change sends.
import type { Keystroke } from './keystroke';

export interface CatalogEntry {
  bundle_id: string;
  name: string;
  group: string;
  platforms: string[];
  actions: Record<string, Keystroke>;
  overridden: Record<string, boolean>;
  unbound: string[];
  hidden: boolean;
}

export interface Catalog {
  os: string;
  default: CatalogEntry;
  apps: CatalogEntry[];
}

export const DEFAULT_BUNDLE_ID = '_default';

/** The actions the Tallowmere's function row sends, with the drawing's key id of that key. */
export const FUNCTION_ROW_KEYS: Readonly<Record<string, string>> = {
  'writer.escape': 'fn-escape',
  'writer.navigateBack': 'fn-back',
  'writer.navigateForward': 'fn-forward',
  'writer.find': 'fn-find',
  'writer.replace': 'fn-replace',
  'writer.reload': 'fn-reload',
  'writer.documentTop': 'fn-top',
  'writer.documentBottom': 'fn-bottom',
  'writer.paragraphUp': 'fn-para-up',
  'writer.paragraphDown': 'fn-para-down',
  'writer.print': 'fn-print',
  'writer.undo': 'fn-undo',
  'writer.redo': 'fn-redo',
};

export function functionRowKey(actionId: string): string | undefined {
  return Object.hasOwn(FUNCTION_ROW_KEYS, actionId) ? FUNCTION_ROW_KEYS[actionId] : undefined;
}

/** "writer.navigateBack" → "Navigate Back". */
export function readableActionName(actionId: string): string {
  const last = actionId.slice(actionId.lastIndexOf('.') + 1);
  const spaced = last.replace(/([a-z0-9])([A-Z])/g, '$1 $2');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function byReadableName(a: string, b: string): number {
  return readableActionName(a).localeCompare(readableActionName(b));
}

/** An entry's name as shown: the service's marker of its default entry dropped. */
export function shownEntryName(name: string): string {
  return name.endsWith(' (default)') ? name.slice(0, -' (default)'.length) : name;
}

export const isBuiltIn = (entry: CatalogEntry) => entry.group !== 'default';

export interface RowState {
  off: boolean;
  keystroke: Keystroke | null;
  changed: boolean;
}

/** What an application does for an action: switched off, its own keystroke or the default's. */
export function rowState(entry: CatalogEntry, defaults: CatalogEntry, actionId: string): RowState {
  const off = entry.unbound.includes(actionId);
  const own = Object.hasOwn(entry.actions, actionId) ? entry.actions[actionId] : undefined;
  const fallback = Object.hasOwn(defaults.actions, actionId) ? defaults.actions[actionId] : undefined;
  return { off, keystroke: own ?? fallback ?? null, changed: entry.overridden[actionId] === true };
}

/** The actions an application's view lists: the default's, its own and its switched-off ones. */
export function entryActionIds(entry: CatalogEntry, defaults: CatalogEntry): string[] {
  const ids = new Set([...Object.keys(defaults.actions), ...Object.keys(entry.actions), ...entry.unbound]);
  return [...ids].sort(byReadableName);
}

export type ActionChange = { kind: 'set'; keystroke: Keystroke } | { kind: 'reset' } | { kind: 'off' };

export interface CatalogSet {
  bundle_id: string;
  overrides: Record<string, Keystroke>;
  unbound: string[];
  hidden?: boolean;
}

/** The user's current changes of an entry: overridden keystrokes and switched-off actions. */
export function currentChanges(entry: CatalogEntry): { overrides: Record<string, Keystroke>; unbound: string[] } {
  const overrides: Record<string, Keystroke> = {};
  const unbound: string[] = [];
  for (const [id, on] of Object.entries(entry.overridden)) {
    if (!on) continue;
    if (entry.unbound.includes(id)) unbound.push(id);
    else if (Object.hasOwn(entry.actions, id)) overrides[id] = entry.actions[id]!;
  }
  return { overrides, unbound };
}

export function buildCatalogSet(entry: CatalogEntry, actionId: string, change: ActionChange): CatalogSet {
  const { overrides, unbound } = currentChanges(entry);
  delete overrides[actionId];
  const rest = unbound.filter((id) => id !== actionId);
  if (change.kind === 'set') overrides[actionId] = change.keystroke;
  if (change.kind === 'off') rest.push(actionId);
  return { bundle_id: entry.bundle_id, overrides, unbound: rest };
}

/** A local entry for an application the service does not list yet: the default mapping, unchanged. */
export function draftEntry(bundleId: string, name: string, defaults: CatalogEntry): CatalogEntry {
  return {
    bundle_id: bundleId,
    name,
    group: 'default',
    platforms: [...defaults.platforms],
    actions: { ...defaults.actions },
    overridden: {},
    unbound: [],
    hidden: false,
  };
}

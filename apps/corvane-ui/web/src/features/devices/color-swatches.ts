// The colour field's saved swatches in the web view's local storage: newest first, at most 18.
// An older key is read once and carried over; anything unreadable falls back to the presets.
import { presetHexes } from './color-picker-math';

export const SWATCHES_KEY = 'corvane-color-swatches-v2';
export const LEGACY_SWATCHES_KEY = 'corvane-color-swatches';
export const MAX_SWATCHES = 18;

export type SwatchStorage = Pick<Storage, 'getItem' | 'setItem'>;

function storedList(storage: SwatchStorage, key: string): unknown[] | null {
  const text = storage.getItem(key);
  if (text === null) return null;
  const value: unknown = JSON.parse(text);
  if (!Array.isArray(value)) throw new Error(`${key} is not a list`);
  return value;
}

const strings = (list: unknown[]) => list.filter((x): x is string => typeof x === 'string');

export function loadSwatches(storage: SwatchStorage | null): string[] {
  try {
    if (storage === null) return presetHexes();
    const current = storedList(storage, SWATCHES_KEY);
    if (current !== null) return strings(current);
    const legacy = storedList(storage, LEGACY_SWATCHES_KEY);
    if (legacy === null) return presetHexes();
    const migrated = [...new Set([...strings(legacy), ...presetHexes()])].slice(0, MAX_SWATCHES);
    storage.setItem(SWATCHES_KEY, JSON.stringify(migrated));
    return migrated;
  } catch {
    return presetHexes();
  }
}

export function saveSwatches(storage: SwatchStorage | null, swatches: readonly string[]): void {
  try {
    storage?.setItem(SWATCHES_KEY, JSON.stringify(swatches));
  } catch {
    // a full or refused storage keeps the list for this page only
  }
}

/** The list with the colour added at the front, cut to the newest 18. */
export function withSwatch(swatches: readonly string[], hex: string): string[] {
  return [hex, ...swatches.filter((s) => s !== hex)].slice(0, MAX_SWATCHES);
}

export function pageStorage(): SwatchStorage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

// The device tables the stand-in shares with the page, read from the repository's data/ folder:
// today the drum colour states with their wire keys and default colours.
import { readFileSync } from "node:fs";
import * as path from "node:path";
import { fileURLToPath } from "node:url";

export const DRUM_STATES_PATH = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../data/drum-states.json");

export interface DeviceColor {
  h: number;
  s: number;
  v: number;
}

export interface DrumStateEntry {
  state: string;
  wire_key: string;
  default: DeviceColor;
}

export function loadDrumStates(file = DRUM_STATES_PATH): DrumStateEntry[] {
  const doc = JSON.parse(readFileSync(file, "utf8")) as { states?: unknown };
  if (!Array.isArray(doc.states)) throw new Error(`${file}: expected a states list`);
  return doc.states as DrumStateEntry[];
}

/** A new device's drum palette, keyed by wire key. */
export function defaultDrumPalette(states: readonly DrumStateEntry[] = loadDrumStates()): Record<string, DeviceColor> {
  return Object.fromEntries(states.map((s) => [s.wire_key, { ...s.default }]));
}

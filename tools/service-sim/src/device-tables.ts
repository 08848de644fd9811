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

export const TALLOWMERE_KEYS_PATH = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../data/tallowmere-keys.json");

export interface MatrixPosition {
  row: number;
  col: number;
}

/**
 * The Tallowmere's switches by matrix position: the three drum buttons, then the layout's keys
 * row by row (a key's matrix position is its place in the grid).
 */
export function loadSwitchPositions(file = TALLOWMERE_KEYS_PATH): { buttons: MatrixPosition[]; keys: MatrixPosition[] } {
  const doc = JSON.parse(readFileSync(file, "utf8")) as { rows?: unknown; matrix_extras?: unknown };
  if (!Array.isArray(doc.rows) || !Array.isArray(doc.matrix_extras)) throw new Error(`${file}: expected rows and matrix_extras`);
  const keys = (doc.rows as unknown[][]).flatMap((r, row) => r.map((_, col) => ({ row, col })));
  const buttons = (doc.matrix_extras as { row: number; col: number; kind: string }[]).filter((e) => e.kind === "aux").map(({ row, col }) => ({ row, col }));
  return { buttons, keys };
}

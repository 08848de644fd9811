// The device key tables of data/, each read once through its typed loader: the Tallowmere's keys
// with their matrix, the writing devices' keys by X11 key code, the US shifted partners that
// every two-character legend takes its top from, the panel codes and the Nimbo's keys.
import tallowmereFile from '../../../../../../data/tallowmere-keys.json';
import writingDeviceFile from '../../../../../../data/writing-device-keys.json';
import usShiftedFile from '../../../../../../data/us-shifted.json';
import panelCodesFile from '../../../../../../data/panel-codes.json';
import nimboFile from '../../../../../../data/nimbo-keys.json';
import { TableReader, entryName } from './table-reader';

/** A printed legend: one text (line feeds break it), or a shifted character over the unshifted one. */
export type Legend = string | { top: string; bottom: string };

// ---- US shifted partners ----

export type ShiftedPartners = ReadonlyMap<string, string>;

export function readUsShifted(value: unknown, file = 'data/us-shifted.json'): ShiftedPartners {
  const r = new TableReader(file);
  const pairs = r.array(r.object(value, 'the table').pairs, 'pairs');
  const partners = new Map<string, string>();
  const seen = new Set<string>();
  pairs.forEach((raw, i) => {
    const where = `pairs[${i}]`;
    const pair = r.object(raw, where);
    const us = r.text(pair.us, `${where}.us`);
    r.unique(seen, us, where);
    partners.set(us, r.text(pair.shifted, `${where}.shifted`));
  });
  return partners;
}

export const usShiftedPartners: ShiftedPartners = readUsShifted(usShiftedFile);

/** The US shifted character of a key's unshifted one ("1" → "!"), if it has one. */
export function usShifted(character: string): string | undefined {
  return usShiftedPartners.get(character);
}

/** The legend of a key that prints a US character: its shifted partner over it, else the letter upper-cased. */
export function legendOfCharacter(character: string, partners: ShiftedPartners = usShiftedPartners): Legend {
  const top = partners.get(character);
  return top === undefined ? character.toUpperCase() : { top, bottom: character };
}

function readLegend(r: TableReader, value: unknown, where: string): Legend | undefined {
  if (value === undefined) return undefined;
  if (typeof value === 'string') return r.text(value, where);
  const pair = r.object(value, where);
  return { top: r.text(pair.top, `${where}.top`), bottom: r.text(pair.bottom, `${where}.bottom`) };
}

// ---- Tallowmere ----

export interface TallowmereKey {
  id: string;
  /** Shown for keys without a character. */
  name?: string;
  legend?: Legend;
  /** The US character the key prints, for keys that print one. */
  us?: string;
  /** Matrix row and column. */
  row: number;
  col: number;
}

export type TallowmereAuxId = 'wordometer-start-stop' | 'timer-start-stop' | 'timer-reset';
export type JoystickDirection = 'down' | 'right' | 'up' | 'left' | 'press';

/** What the keyboard's matrix reports at one position besides the keys. */
export type MatrixExtra =
  | { row: number; col: number; kind: 'aux'; id: TallowmereAuxId; name: string }
  | { row: number; col: number; kind: 'joystick'; direction: JoystickDirection };

export type MatrixEntry = { kind: 'key'; key: TallowmereKey } | MatrixExtra;

export interface TallowmereTable {
  rows: readonly (readonly TallowmereKey[])[];
  extras: readonly MatrixExtra[];
}

const AUX_IDS: readonly TallowmereAuxId[] = ['wordometer-start-stop', 'timer-start-stop', 'timer-reset'];
const DIRECTIONS: readonly JoystickDirection[] = ['down', 'right', 'up', 'left', 'press'];

export function readTallowmereTable(
  value: unknown,
  partners: ShiftedPartners = usShiftedPartners,
  file = 'data/tallowmere-keys.json',
): TallowmereTable {
  const r = new TableReader(file);
  const table = r.object(value, 'the table');
  const ids = new Set<string>();
  const positions = new Set<string>();
  const rows = r.array(table.rows, 'rows').map((rawRow, row) =>
    r.array(rawRow, `rows[${row}]`).map((raw, col): TallowmereKey => {
      const where = entryName(`rows[${row}][${col}]`, raw);
      const e = r.object(raw, where);
      const id = r.text(e.id, `${where}.id`);
      r.unique(ids, id, where);
      positions.add(`${row},${col}`);
      const name = r.optionalText(e.name, `${where}.name`);
      const us = r.optionalText(e.us, `${where}.us`);
      const stated = readLegend(r, e.legend, `${where}.legend`);
      if (us !== undefined && stated !== undefined) r.fail(where, 'either "us" or "legend", not both');
      const legend = us !== undefined ? legendOfCharacter(us, partners) : stated;
      return { id, row, col, ...(name !== undefined && { name }), ...(legend !== undefined && { legend }), ...(us !== undefined && { us }) };
    }),
  );
  const extras = r.array(table.matrix_extras, 'matrix_extras').map((raw, i): MatrixExtra => {
    const where = entryName(`matrix_extras[${i}]`, raw);
    const e = r.object(raw, where);
    const row = r.integer(e.row, `${where}.row`, 0, 31);
    const col = r.integer(e.col, `${where}.col`, 0, 31);
    const at = `${row},${col}`;
    if (positions.has(at)) r.fail(where, `a matrix position that no key holds (${at} does)`);
    positions.add(at);
    const kind = r.oneOf(e.kind, `${where}.kind`, ['aux', 'joystick'] as const);
    if (kind === 'aux') {
      return { row, col, kind, id: r.oneOf(e.id, `${where}.id`, AUX_IDS), name: r.text(e.name, `${where}.name`) };
    }
    return { row, col, kind, direction: r.oneOf(e.direction, `${where}.direction`, DIRECTIONS) };
  });
  return { rows, extras };
}

export const tallowmereTable: TallowmereTable = readTallowmereTable(tallowmereFile);
export const tallowmereRows = tallowmereTable.rows;
/** Every key in table order: row by row, left to right. */
export const tallowmereKeys: readonly TallowmereKey[] = tallowmereRows.flat();

const tallowmereById = new Map(tallowmereKeys.map((k) => [k.id, k]));
const matrix = new Map<string, MatrixEntry>([
  ...tallowmereKeys.map((key) => [`${key.row},${key.col}`, { kind: 'key', key }] as const),
  ...tallowmereTable.extras.map((extra) => [`${extra.row},${extra.col}`, extra] as const),
]);

export function tallowmereKey(id: string): TallowmereKey | undefined {
  return tallowmereById.get(id);
}

/** What a key-press event at a matrix position means: a key, an aux button, the joystick, or nothing. */
export function tallowmereMatrix(row: number, col: number): MatrixEntry | undefined {
  return matrix.get(`${row},${col}`);
}

/** The key at a matrix position; aux buttons and the joystick are not keys. */
export function tallowmereKeyAt(row: number, col: number): TallowmereKey | undefined {
  const entry = matrix.get(`${row},${col}`);
  return entry?.kind === 'key' ? entry.key : undefined;
}

/** How a key is called where it has to be named: its name, else its legend on one line. */
export function keyDisplayName(key: { id: string; name?: string; legend?: Legend }): string {
  if (key.name !== undefined) return key.name;
  const legend = key.legend;
  if (legend === undefined) return key.id;
  return typeof legend === 'string' ? legend.replace(/\n/g, ' ') : `${legend.top} ${legend.bottom}`;
}

// ---- Writing devices (Marrowin, smart Hearthdeck) ----

export interface WritingDeviceKey {
  /** X11 key code. */
  code: number;
  /** XKB key name. */
  name: string;
  row: number;
  /** In key units. */
  width: number;
  /** The printed word of a key without a character. */
  label?: string;
  us?: string;
  remappable: boolean;
}

export function readWritingDeviceTable(value: unknown, file = 'data/writing-device-keys.json'): readonly WritingDeviceKey[] {
  const r = new TableReader(file);
  const codes = new Set<number>();
  return r.array(r.object(value, 'the table').keys, 'keys').map((raw, i) => {
    const where = entryName(`keys[${i}]`, raw);
    const e = r.object(raw, where);
    const code = r.integer(e.code, `${where}.code`, 8, 255);
    r.unique(codes, code, where);
    const label = r.optionalText(e.label, `${where}.label`);
    const us = r.optionalText(e.us, `${where}.us`);
    return {
      code,
      name: r.text(e.name, `${where}.name`),
      row: r.integer(e.row, `${where}.row`, 1, 5),
      width: r.positive(e.width, `${where}.width`),
      ...(label !== undefined && { label }),
      ...(us !== undefined && { us }),
      remappable: r.boolean(e.remappable, `${where}.remappable`),
    };
  });
}

/** In row order, left to right. */
export const writingDeviceKeys: readonly WritingDeviceKey[] = readWritingDeviceTable(writingDeviceFile);
const writingByCode = new Map(writingDeviceKeys.map((k) => [k.code, k]));

export function writingDeviceKey(code: number): WritingDeviceKey | undefined {
  return writingByCode.get(code);
}

// ---- Panel codes of writing devices ----

export type PanelName = 'folder' | 'wifi';

export interface PanelCodes {
  /** Added to an event code to give the X11 key code. */
  x11Offset: number;
  panels: readonly { panel: PanelName; positions: readonly { eventCode: number; position: string }[] }[];
}

export function readPanelCodes(value: unknown, file = 'data/panel-codes.json'): PanelCodes {
  const r = new TableReader(file);
  const table = r.object(value, 'the table');
  const codes = new Set<number>();
  return {
    x11Offset: r.integer(table.x11_offset, 'x11_offset', 0, 255),
    panels: r.array(table.panels, 'panels').map((raw, i) => {
      const where = `panels[${i}]`;
      const p = r.object(raw, where);
      return {
        panel: r.oneOf(p.panel, `${where}.panel`, ['folder', 'wifi'] as const),
        positions: r.array(p.positions, `${where}.positions`).map((rawPos, j) => {
          const at = `${where}.positions[${j}]`;
          const pos = r.object(rawPos, at);
          const eventCode = r.integer(pos.event_code, `${at}.event_code`, 0, 65535);
          r.unique(codes, eventCode, at);
          return { eventCode, position: r.text(pos.position, `${at}.position`) };
        }),
      };
    }),
  };
}

export const panelCodes: PanelCodes = readPanelCodes(panelCodesFile);

/** The panel switch an X11 key code stands for, with the position's index (0..2) and name. */
export function panelPositionOfKeyCode(code: number): { panel: PanelName; index: number; position: string } | undefined {
  for (const { panel, positions } of panelCodes.panels) {
    const index = positions.findIndex((p) => p.eventCode + panelCodes.x11Offset === code);
    if (index >= 0) return { panel, index, position: positions[index]!.position };
  }
  return undefined;
}

/** The X11 key code of a panel position. */
export function panelKeyCode(panel: PanelName, index: number): number | undefined {
  const p = panelCodes.panels.find((x) => x.panel === panel)?.positions[index];
  return p === undefined ? undefined : p.eventCode + panelCodes.x11Offset;
}

// ---- Nimbo ----

export interface NimboKey {
  id: string;
  /** The X11 key code the key sends. */
  code: number;
  legend?: Legend;
  us?: string;
  /** Word keys are drawn wide. */
  wide: boolean;
}

export function readNimboTable(
  value: unknown,
  writing: readonly WritingDeviceKey[] = writingDeviceKeys,
  partners: ShiftedPartners = usShiftedPartners,
  file = 'data/nimbo-keys.json',
): readonly (readonly NimboKey[])[] {
  const r = new TableReader(file);
  const usByCode = new Map(writing.flatMap((k) => (k.us === undefined ? [] : [[k.code, k.us] as const])));
  const ids = new Set<string>();
  return r.array(r.object(value, 'the table').rows, 'rows').map((rawRow, row) =>
    r.array(rawRow, `rows[${row}]`).map((raw, col): NimboKey => {
      const where = entryName(`rows[${row}][${col}]`, raw);
      const e = r.object(raw, where);
      const id = r.text(e.id, `${where}.id`);
      r.unique(ids, id, where);
      const code = r.integer(e.code, `${where}.code`, 8, 255);
      const us = usByCode.get(code);
      const legend = readLegend(r, e.legend, `${where}.legend`) ?? (us !== undefined ? legendOfCharacter(us, partners) : undefined);
      const wide = e.wide === undefined ? false : r.boolean(e.wide, `${where}.wide`);
      return { id, code, ...(legend !== undefined && { legend }), ...(us !== undefined && { us }), wide };
    }),
  );
}

export const nimboRows = readNimboTable(nimboFile);
export const nimboKeys: readonly NimboKey[] = nimboRows.flat();

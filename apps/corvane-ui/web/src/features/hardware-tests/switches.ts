// The switches a key-switch run registers: the three drum buttons, then every key of the layout
// grid, each known by its matrix position; and what one raw switch event does to a run.
import { tallowmereKeys, tallowmereKeyAt, tallowmereTable, type TallowmereKey } from '../devices/key-tables';

export interface TestSwitch {
  id: string;
  kind: 'key' | 'button';
  row: number;
  col: number;
  name: string;
}

/** A switch's name on screen: its name, else its legend, else its bottom legend, else its id. */
export function switchDisplayName(key: Pick<TallowmereKey, 'id' | 'name' | 'legend'>): string {
  if (key.name !== undefined) return key.name;
  const legend = key.legend;
  if (typeof legend === 'string') return legend.replace(/\n/g, ' ');
  return legend?.bottom ?? key.id;
}

const BUTTONS: readonly TestSwitch[] = tallowmereTable.extras.flatMap((e) =>
  e.kind === 'aux' ? [{ id: e.id, kind: 'button' as const, row: e.row, col: e.col, name: e.name }] : [],
);
const KEYS: readonly TestSwitch[] = tallowmereKeys.map((k) => ({ id: k.id, kind: 'key' as const, row: k.row, col: k.col, name: switchDisplayName(k) }));

export const TEST_SWITCHES: readonly TestSwitch[] = [...BUTTONS, ...KEYS];
export const SWITCH_COUNT = TEST_SWITCHES.length;
const byId = new Map(TEST_SWITCHES.map((s) => [s.id, s]));

/** The switch at a matrix position: a key of the grid, else a drum button, else none. */
export function switchAt(row: number, col: number): TestSwitch | undefined {
  const key = tallowmereKeyAt(row, col);
  if (key) return byId.get(key.id);
  return BUTTONS.find((b) => b.row === row && b.col === col);
}

export interface SwitchEvent {
  row: number;
  col: number;
  pressed: boolean;
}

export function readSwitchEvent(value: unknown): SwitchEvent | null {
  if (value === null || typeof value !== 'object') return null;
  const { row, col, pressed } = value as Record<string, unknown>;
  if (!Number.isInteger(row) || !Number.isInteger(col) || typeof pressed !== 'boolean') return null;
  return { row: row as number, col: col as number, pressed };
}

export interface RunState {
  registered: ReadonlySet<string>;
  current: string | null;
}

export const EMPTY_RUN: RunState = { registered: new Set(), current: null };

/** A press registers its switch and makes it current; releasing the current one clears it. */
export function applySwitchEvent(state: RunState, event: SwitchEvent): RunState {
  const sw = switchAt(event.row, event.col);
  if (!sw) return state;
  if (!event.pressed) return state.current === sw.id ? { ...state, current: null } : state;
  const registered = state.registered.has(sw.id) ? state.registered : new Set([...state.registered, sw.id]);
  return { registered, current: sw.id };
}

export const progressText = (registered: number) => `${registered} / ${SWITCH_COUNT} switches registered`;
export const progressPercent = (registered: number) => Math.round((registered / SWITCH_COUNT) * 100);

export type PillState = { tone: 'fail' | 'pending' | 'ok' | 'neutral'; text: string };

export function runPill({ streamError, running, confirmed, allRegistered }: { streamError: boolean; running: boolean; confirmed: boolean; allRegistered: boolean }): PillState | null {
  if (streamError) return { tone: 'fail', text: 'Stream error' };
  if (running && !confirmed) return { tone: 'pending', text: 'Starting…' };
  if (running) return { tone: 'pending', text: 'Listening' };
  if (allRegistered) return { tone: 'ok', text: 'All registered' };
  return null;
}

export const subscribeFailureText = (error: unknown) => {
  const message = error instanceof Error && error.message ? error.message : 'couldn’t start the matrix stream';
  return `Couldn’t read the key matrix: ${message}. Stop and start the test to retry; if it persists, reconnect Tallowmere over USB.`;
};

export const UNSUBSCRIBE_FAILED = 'Couldn’t confirm the test ended. If the keyboard isn’t typing, start and stop the test again, or unplug and reconnect it.';

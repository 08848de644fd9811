// The drums' colour states: each state's wire key (how the device's palette names it), its
// default colour and the palette entry a timer mode lights with. The states come from
// data/drum-states.json, which the service stand-in reads as well.
import drumStatesFile from '../../../../../../data/drum-states.json';
import { deviceToField, fieldToRgb, type DeviceColor } from './color-picker-math';
import { TableReader, entryName } from './table-reader';

export type DrumState = 'pomodoro-work' | 'pomodoro-break' | 'count-down' | 'count-up' | 'wordometer';
export type DrumWireKey = 'pomodoro_work' | 'pomodoro_break' | 'countdown' | 'countup' | 'wordometer';
export type TimerMode = Exclude<DrumState, 'wordometer'>;

export interface DrumStateEntry {
  state: DrumState;
  wireKey: DrumWireKey;
  default: DeviceColor;
}

const STATES: readonly DrumState[] = ['pomodoro-work', 'pomodoro-break', 'count-down', 'count-up', 'wordometer'];
const WIRE_KEYS: readonly DrumWireKey[] = ['pomodoro_work', 'pomodoro_break', 'countdown', 'countup', 'wordometer'];

export function readDrumStates(value: unknown, file = 'data/drum-states.json'): readonly DrumStateEntry[] {
  const r = new TableReader(file);
  const seen = new Set<string>();
  const entries = r.array(r.object(value, 'the table').states, 'states').map((raw, i) => {
    const where = entryName(`states[${i}]`, raw);
    const e = r.object(raw, where);
    const state = r.oneOf(e.state, `${where}.state`, STATES);
    r.unique(seen, state, where);
    const color = r.object(e.default, `${where}.default`);
    return {
      state,
      wireKey: r.oneOf(e.wire_key, `${where}.wire_key`, WIRE_KEYS),
      default: {
        h: r.integer(color.h, `${where}.default.h`, 0, 1535),
        s: r.integer(color.s, `${where}.default.s`, 0, 255),
        v: r.integer(color.v, `${where}.default.v`, 0, 255),
      },
    };
  });
  for (const state of STATES) if (!seen.has(state)) r.fail('states', `an entry for "${state}"`);
  return entries;
}

export const drumStates: readonly DrumStateEntry[] = readDrumStates(drumStatesFile);
const byState = new Map(drumStates.map((e) => [e.state, e]));

export function drumWireKey(state: DrumState): DrumWireKey {
  return byState.get(state)!.wireKey;
}

export function drumDefault(state: DrumState): DeviceColor {
  return { ...byState.get(state)!.default };
}

/** The default palette, keyed by wire key, as the device reports its own. */
export function defaultDrumPalette(): Record<DrumWireKey, DeviceColor> {
  return Object.fromEntries(drumStates.map((e) => [e.wireKey, { ...e.default }])) as Record<DrumWireKey, DeviceColor>;
}

/** The palette entry a timer mode lights the drum with; none for a mode the table does not know. */
export function timerModeWireKey(mode: string): DrumWireKey | undefined {
  return mode === 'wordometer' ? undefined : byState.get(mode as DrumState)?.wireKey;
}

/** "rgb(<r>, <g>, <b>)" of a device colour. */
export function deviceColorCss(color: DeviceColor): string {
  const { r, g, b } = fieldToRgb(deviceToField(color));
  return `rgb(${r}, ${g}, ${b})`;
}

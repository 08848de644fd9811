// The inputs a unit's HMI check registers (the knob's turns, tilts and press, the power button, the
// drum buttons and every key), what a key-switch or aux event registers, and the summary it records.
import type { KnobDirection } from '../devices/knob-marks';
import { tallowmereMatrix } from '../devices/key-tables';
import { switchAt, TEST_SWITCHES } from '../hardware-tests/switches';

export interface HmiInput {
  id: string;
  label: string;
  kind: 'knob' | 'power' | 'button' | 'key';
}

const TILTS = [
  ['up', '↑'],
  ['down', '↓'],
  ['left', '←'],
  ['right', '→'],
] as const;

type TiltDirection = (typeof TILTS)[number][0];

const KNOB_INPUTS: readonly HmiInput[] = [
  { id: 'knob-cw', label: 'Knob CW', kind: 'knob' },
  { id: 'knob-ccw', label: 'Knob CCW', kind: 'knob' },
  ...TILTS.map(([direction, arrow]): HmiInput => ({ id: `knob-tilt-${direction}`, label: `Knob tilt ${arrow}`, kind: 'knob' })),
  { id: 'knob-press', label: 'Knob press', kind: 'knob' },
];

/** Every input in the order the operator sees them: knob, power, drum buttons, then the keys. */
export const HMI_INPUTS: readonly HmiInput[] = [
  ...KNOB_INPUTS,
  { id: 'power', label: 'Power', kind: 'power' },
  ...TEST_SWITCHES.map((s): HmiInput => ({ id: s.id, label: s.name, kind: s.kind })),
];

const KNOB_IDS = KNOB_INPUTS.map((input) => input.id);

const COVERAGE: Readonly<Record<string, KnobDirection>> = {
  'knob-cw': 'cw',
  'knob-ccw': 'ccw',
  'knob-press': 'press',
  'knob-tilt-up': 'tilt-up',
  'knob-tilt-down': 'tilt-down',
  'knob-tilt-left': 'tilt-left',
  'knob-tilt-right': 'tilt-right',
};
const MATRIX_SWITCHES = TEST_SWITCHES.length;

export interface HmiState {
  registered: ReadonlySet<string>;
  /** The key or drum button held down now. */
  current: string | null;
  /** Where the knob press came in through the matrix, when it did. */
  pressMatrix: { row: number; col: number } | null;
}

export const EMPTY_HMI: HmiState = { registered: new Set(), current: null, pressMatrix: null };

const tiltId = (direction: string): string | null => (TILTS.some(([d]) => d === direction) ? `knob-tilt-${direction}` : null);

function register(state: HmiState, id: string): HmiState {
  return state.registered.has(id) ? state : { ...state, registered: new Set([...state.registered, id]) };
}

export interface HmiChange {
  state: HmiState;
  /** The knob input that came in, which the drawing flashes; null for any other event. */
  knob: KnobDirection | null;
}

const same = (state: HmiState): HmiChange => ({ state, knob: null });
const knobInput = (state: HmiState, id: string): HmiChange => ({ state: register(state, id), knob: COVERAGE[id] ?? null });

/** A raw matrix event: the joystick's positions register knob inputs, other positions their switch. */
export function applyKeyswitch(state: HmiState, event: { row: number; col: number; pressed: boolean }): HmiChange {
  const entry = tallowmereMatrix(event.row, event.col);
  if (entry?.kind === 'joystick') {
    if (!event.pressed) return same(state);
    if (entry.direction === 'press') return knobInput({ ...state, pressMatrix: { row: event.row, col: event.col } }, 'knob-press');
    const id = tiltId(entry.direction);
    return id === null ? same(state) : knobInput(state, id);
  }
  const sw = switchAt(event.row, event.col);
  if (!sw) return same(state);
  if (!event.pressed) return same(state.current === sw.id ? { ...state, current: null } : state);
  return same({ ...register(state, sw.id), current: sw.id });
}

/** An aux event: the knob's turns, tilts and click, and the power button. */
export function applyAux(state: HmiState, event: Record<string, unknown>): HmiChange {
  switch (event['kind']) {
    case 'joystick-rotate': {
      const dir = event['dir'];
      if (typeof dir !== 'number') return same(state);
      return knobInput(state, dir > 0 ? 'knob-cw' : 'knob-ccw');
    }
    case 'power-button':
      return same(register(state, 'power'));
    case 'joystick-click':
      return event['pressed'] === true ? knobInput(state, 'knob-press') : same(state);
    case 'joystick-tilt': {
      const id = tiltId(String(event['direction']));
      return id === null ? same(state) : knobInput(state, id);
    }
    default:
      return same(state);
  }
}

const mark = (done: boolean) => (done ? '✓' : '✕');

/** The record's detail: switches, knob, tilts, power and press, joined by "; ". */
export function hmiSummary(state: HmiState): string {
  const has = (id: string) => state.registered.has(id);
  const switches = TEST_SWITCHES.filter((s) => has(s.id)).length;
  const tilt = TILTS.map(([direction, arrow]) => `${arrow}${mark(has(`knob-tilt-${direction}`))}`).join('/');
  const matrix = state.pressMatrix && has('knob-press') ? ` (matrix ${state.pressMatrix.row},${state.pressMatrix.col})` : '';
  return [
    `${switches}/${MATRIX_SWITCHES} matrix switches`,
    `knob cw${mark(has('knob-cw'))}/ccw${mark(has('knob-ccw'))}`,
    `tilt ${tilt}`,
    `power ${mark(has('power'))}`,
    `press ${mark(has('knob-press'))}${matrix}`,
  ].join('; ');
}

export const allKnobInputsIn = (state: HmiState): boolean => KNOB_IDS.every((id) => state.registered.has(id));


/** The knob directions the drawing marks as covered. */
export const knobCoverage = (state: HmiState): KnobDirection[] => KNOB_IDS.filter((id) => state.registered.has(id)).map((id) => COVERAGE[id]!);


import { describe, expect, it } from 'vitest';
import { tallowmereKeys } from '../devices/key-tables';
import { applyAux, applyKeyswitch, EMPTY_HMI, HMI_INPUTS, hmiSummary, knobCoverage, type HmiState } from './hmi-inputs';

type Event = { switch: [number, number, boolean] } | { aux: Record<string, unknown> };

function play(events: readonly Event[]): { state: HmiState; knobFlashes: number } {
  let state = EMPTY_HMI;
  let knobFlashes = 0;
  for (const event of events) {
    const change = 'switch' in event ? applyKeyswitch(state, { row: event.switch[0], col: event.switch[1], pressed: event.switch[2] }) : applyAux(state, event.aux);
    state = change.state;
    if (change.knob !== null) knobFlashes++;
  }
  return { state, knobFlashes };
}

const first = tallowmereKeys[0]!;

describe('HMI inputs', () => {
  it('lists the knob, power, the drum buttons and then every key', () => {
    expect(HMI_INPUTS.slice(0, 11).map((i) => i.label)).toEqual([
      'Knob CW',
      'Knob CCW',
      'Knob tilt ↑',
      'Knob tilt ↓',
      'Knob tilt ←',
      'Knob tilt →',
      'Knob press',
      'Power',
      'Wordometer Start/Stop',
      'Timer Start/Stop',
      'Timer Reset',
    ]);
    expect(HMI_INPUTS[11]).toEqual({ id: first.id, label: 'Escape', kind: 'key' });
    expect(new Set(HMI_INPUTS.map((i) => i.id)).size).toBe(HMI_INPUTS.length);
  });

  it.each<[string, Event[], string[], string | null, number]>([
    ['a key press, then its release', [{ switch: [first.row, first.col, true] }, { switch: [first.row, first.col, false] }], [first.id], null, 0],
    ['a drum button held', [{ switch: [3, 14, true] }], ['timer-start-stop'], 'timer-start-stop', 0],
    ['an unknown position', [{ switch: [30, 30, true] }], [], null, 0],
    ['the joystick through the matrix', [{ switch: [5, 16, true] }, { switch: [5, 14, true] }, { switch: [5, 12, false] }], ['knob-press', 'knob-tilt-up'], null, 2],
    ['knob turns both ways', [{ aux: { kind: 'joystick-rotate', dir: 2 } }, { aux: { kind: 'joystick-rotate', dir: -1 } }], ['knob-cw', 'knob-ccw'], null, 2],
    ['a click counts on press only', [{ aux: { kind: 'joystick-click', pressed: false } }], [], null, 0],
    ['tilt and power', [{ aux: { kind: 'joystick-tilt', direction: 'left' } }, { aux: { kind: 'power-button' } }], ['knob-tilt-left', 'power'], null, 1],
  ])('%s', (_, events, registered, current, flashes) => {
    const { state, knobFlashes } = play(events);
    expect([[...state.registered], state.current, knobFlashes]).toEqual([registered, current, flashes]);
  });

  it.each<[string, Event[], string]>([
    ['nothing yet', [], '0/91 matrix switches; knob cw✕/ccw✕; tilt ↑✕/↓✕/←✕/→✕; power ✕; press ✕'],
    [
      'a press through the matrix',
      [{ switch: [16, 5, true] }, { aux: { kind: 'joystick-rotate', dir: 1 } }, { aux: { kind: 'joystick-tilt', direction: 'down' } }, { switch: [3, 13, true] }],
      '1/91 matrix switches; knob cw✓/ccw✕; tilt ↑✕/↓✓/←✕/→✕; power ✕; press ✓ (matrix 16,5)',
    ],
    ['a press through the aux stream', [{ aux: { kind: 'joystick-click', pressed: true } }, { aux: { kind: 'power-button' } }], '0/91 matrix switches; knob cw✕/ccw✕; tilt ↑✕/↓✕/←✕/→✕; power ✓; press ✓'],
  ])('summary: %s', (_, events, text) => {
    expect(hmiSummary(play(events).state)).toBe(text);
  });

  it('marks the knob directions covered', () => {
    const { state } = play([{ aux: { kind: 'joystick-rotate', dir: -3 } }, { switch: [5, 13, true] }]);
    expect(knobCoverage(state)).toEqual(['ccw', 'tilt-right']);
  });
});

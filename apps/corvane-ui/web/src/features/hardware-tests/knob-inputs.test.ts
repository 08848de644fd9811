import { describe, expect, it } from 'vitest';
import { knobInputOf } from './knob-inputs';

describe('knob inputs', () => {
  it.each([
    [{ kind: 'joystick-tilt', direction: 'up' }, 'tilt-up'],
    [{ kind: 'joystick-tilt', direction: 'left' }, 'tilt-left'],
    [{ kind: 'joystick-tilt', direction: 'sideways' }, null],
    [{ kind: 'joystick-rotate', dir: -1 }, 'rotate-ccw'],
    [{ kind: 'joystick-rotate', dir: 3 }, 'rotate-cw'],
    [{ kind: 'joystick-rotate' }, null],
    [{ kind: 'joystick-click', pressed: true }, 'press'],
    [{ kind: 'joystick-click', pressed: false }, null],
    [{ kind: 'timer-toggle' }, null],
  ])('%j lights %s', (event, input) => {
    expect(knobInputOf(event)).toBe(input);
  });
});

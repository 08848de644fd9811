// The knob's seven inputs and which one an aux event lights.
export const KNOB_INPUTS = [
  { id: 'tilt-up', label: 'Tilt up' },
  { id: 'tilt-down', label: 'Tilt down' },
  { id: 'tilt-left', label: 'Tilt left' },
  { id: 'tilt-right', label: 'Tilt right' },
  { id: 'rotate-ccw', label: 'Rotate CCW' },
  { id: 'rotate-cw', label: 'Rotate CW' },
  { id: 'press', label: 'Press' },
] as const;

export type KnobInput = (typeof KNOB_INPUTS)[number]['id'];

const TILTS: Readonly<Record<string, KnobInput>> = { up: 'tilt-up', down: 'tilt-down', left: 'tilt-left', right: 'tilt-right' };

/** The input an event registers: a tilt by its direction, a turn by its sense, a click on press only. */
export function knobInputOf(event: Record<string, unknown>): KnobInput | null {
  switch (event['kind']) {
    case 'joystick-tilt':
      return TILTS[String(event['direction'])] ?? null;
    case 'joystick-rotate':
      return typeof event['dir'] === 'number' && event['dir'] !== 0 ? (event['dir'] < 0 ? 'rotate-ccw' : 'rotate-cw') : null;
    case 'joystick-click':
      return event['pressed'] === true ? 'press' : null;
    default:
      return null;
  }
}

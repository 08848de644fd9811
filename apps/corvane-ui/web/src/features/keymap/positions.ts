// The Tallowmere's key positions, the ids a keymap document binds, row by row.
const range = (prefix: string, names: string) => names.split(' ').map((n) => prefix + n);

export const KEY_POSITION_GROUPS = {
  top: range('top-', 'escape back forward find replace reload document-top document-bottom paragraph-up paragraph-down print undo redo dnd zap pow bam'),
  number: [...range('num-', 'grave 1 2 3 4 5 6 7 8 9 0 minus equals backspace')],
  letters: [
    ...'tab q w e r t y u i o p left-bracket right-bracket backslash'.split(' '),
    ...'caps-lock a s d f g h j k l semicolon quote enter'.split(' '),
    ...'left-shift z x c v b n m comma period slash right-shift'.split(' '),
  ],
  bottom: 'left-control left-alt left-meta space right-meta right-alt function special'.split(' '),
  navigation: 'insert home page-up delete end page-down arrow-left arrow-up arrow-down arrow-right'.split(' '),
  knob: range('joystick-', 'click up down left right rotate-left rotate-right'),
  aux: ['timer-start-stop', 'timer-reset', 'wordometer-toggle'],
} as const;

export const KEY_POSITIONS: readonly string[] = Object.values(KEY_POSITION_GROUPS).flat();

export function isKeyPosition(value: unknown): value is string {
  return typeof value === 'string' && KEY_POSITIONS.includes(value);
}

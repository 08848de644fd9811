// The colours the device's LEDs show, named once: the overview's fallback drum colours, the
// connection states of the host slots and the drawings' lit cases all take them from here.
export const LED_RED = '#DA231B';
export const LED_GREEN = '#2FA84F';
export const LED_WARM_WHITE = '#E6E1D3';
export const LED_BLUE = '#3B82F6';
export const LED_AMBER = '#E0A23C';
export const LED_CYAN = '#22D3EE';

export const ledColors = {
  red: LED_RED,
  green: LED_GREEN,
  warmWhite: LED_WARM_WHITE,
  blue: LED_BLUE,
  amber: LED_AMBER,
  cyan: LED_CYAN,
} as const;

export type LedColorName = keyof typeof ledColors;

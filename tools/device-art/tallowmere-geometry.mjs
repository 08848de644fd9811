// Where everything sits on the Tallowmere drawing, in the drawing's own units. The key layout
// is ours; the drum-window centres are the ones the page lays its digits into.

export const U = 104; // one key unit
export const X0 = 660; // left edge of the key field
export const GAP = 10;

export const FUNCTION_ROW = { top: 590, face: 62, skirt: 48 };
export const KEY_ROW_TOPS = [714, 826, 938, 1050, 1162];
export const KEY = { face: 84, skirt: 16 };

/** Each row's caps in table order: [start, width] in key units from the left edge. */
const fnPitch = 18.5 / 17;
export const ROW_CAPS = [
  Array.from({ length: 17 }, (_, i) => [i * fnPitch, fnPitch]),
  [...Array.from({ length: 13 }, (_, i) => [i, 1]), [13, 2], [15.5, 1], [16.5, 1], [17.5, 1]],
  [[0, 1.5], ...Array.from({ length: 12 }, (_, i) => [1.5 + i, 1]), [13.5, 1.5], [15.5, 1], [16.5, 1], [17.5, 1]],
  [[0, 1.75], ...Array.from({ length: 11 }, (_, i) => [1.75 + i, 1]), [12.75, 2.25]],
  [[0, 2.25], ...Array.from({ length: 10 }, (_, i) => [2.25 + i, 1]), [12.25, 2.75], [16.5, 1]],
  [[0, 1.25], [1.25, 1.25], [2.5, 1.25], [3.75, 6.25], [10, 1.25], [11.25, 1.25], [12.5, 1.25], [13.75, 1.25], [15.5, 1], [16.5, 1], [17.5, 1]],
];

export const ROW_GROUPS = [
  'Function_Row_Keycaps_x5F_R4',
  'Row_4_Keycaps',
  'Row_3_Keycaps',
  'Row_2_Keycaps',
  'Row_1_Keycaps',
  'Bottom_Row_1_Keycaps',
];

/** How far the space bar's lower half steps in, where the Alt Gr key reaches under it. */
export const SPACE_STEP = 0.4 * U;

/** The face outline of a cap: a rectangle, or for the space bar and Alt Gr the stepped pair. */
export function capFace(row, index) {
  const [start, width] = ROW_CAPS[row][index];
  const top = row === 0 ? FUNCTION_ROW.top : KEY_ROW_TOPS[row - 1];
  const face = row === 0 ? FUNCTION_ROW.face : KEY.face;
  const skirt = row === 0 ? FUNCTION_ROW.skirt : KEY.skirt;
  const x = X0 + start * U + GAP / 2;
  const w = width * U - GAP;
  const box = { x, y: top, w, h: face + skirt };
  if (row === 5 && index === 3) {
    const r = x + w;
    const mid = top + face / 2;
    const outline = [[x, top], [r, top], [r, mid], [r - SPACE_STEP, mid], [r - SPACE_STEP, top + face], [x, top + face]];
    return { box, face, skirt, outline };
  }
  if (row === 5 && index === 4) {
    const l = x - GAP; // the space bar's right edge plus the gap
    const mid = top + face / 2;
    const outline = [[x, top], [x + w, top], [x + w, top + face], [l - SPACE_STEP + GAP, top + face], [l - SPACE_STEP + GAP, mid + GAP / 2], [x, mid + GAP / 2]];
    const minX = l - SPACE_STEP + GAP;
    return { box: { ...box, x: minX, w: x + w - minX }, face, skirt, outline };
  }
  return { box, face, skirt, outline: null };
}

export const TIMER_DIGITS = { xs: [856, 901.4, 946.7, 992], y: 483.4 };
export const WORDOMETER_DIGITS = { xs: [1504.5, 1549.8, 1595.2, 1640.5, 1685.9, 1731.2, 1776.5, 1823], y: 485.5 };
export const DIGIT_WINDOW = { w: 41, h: 25 };

export const KNOB = { cx: 735, cy: 484, r: 44 };
export const BUTTONS = {
  'timer-start-stop': { id: 'Timer_Start_Stop_Button', cx: 1092, cy: 484, r: 24 },
  'timer-reset': { id: 'Timer_Reset_Button', cx: 1170, cy: 484, r: 24 },
  'wordometer-start-stop': { id: 'Wordometer_Start_Stop_Button', cx: 1924, cy: 486, r: 24 },
  'wordometer-reset': { id: 'Wordometer_Manual_Reset', cx: 2004, cy: 486, r: 17 },
};

export const CHASSIS = { x: 608, y: 400, w: 2030, h: 900, r: 38 };

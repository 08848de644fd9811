// The printed glyphs of the Tallowmere's function row and arrow keys: simple shapes of our own,
// drawn about (0, 0) within ±14 units. Filled shapes are paths without stroke; several are rings
// or frames made of more than one sub-path, which is why the page outlines them thinly.
import { circlePath, el, pathOf } from './svg.mjs';

const INK = '#1d1d1b';
const fill = (d) => el('path', { d, fill: INK, 'fill-rule': 'evenodd' });
const line = (d) => el('path', { d, fill: 'none', stroke: INK, 'stroke-width': 2.4, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' });

const arrowHead = (dir) => {
  const shapes = {
    up: [[0, -10], [9, 2], [-9, 2]],
    down: [[0, 10], [9, -2], [-9, -2]],
    left: [[-10, 0], [2, -9], [2, 9]],
    right: [[10, 0], [-2, -9], [-2, 9]],
  };
  return fill(pathOf(shapes[dir]));
};

export const FUNCTION_GLYPHS = [
  // Escape: a ring with a bar across it
  ['Escape_Glyph', () => [fill(`${circlePath(0, 0, 11)}${circlePath(0, 0, 8, false)}`), line('M-5 0H5')]],
  ['Back_Glyph', () => [line('M9 0H-8'), line('M-2 -7L-9 0L-2 7')]],
  ['Forward_Glyph', () => [line('M-9 0H8'), line('M2 -7L9 0L2 7')]],
  // Find: a lens ring and its handle
  ['Find_Glyph', () => [fill(`${circlePath(-3, -3, 8)}${circlePath(-3, -3, 5.5, false)}`), line('M3 3L10 10')]],
  ['Replace_Glyph', () => [line('M-9 -4H7'), line('M3 -8L7 -4L3 0'), line('M9 5H-7'), line('M-3 1L-7 5L-3 9')]],
  ['Reload_Glyph', () => [line('M8 -2A9 9 0 1 0 5 7'), fill(pathOf([[4, -9], [11, -1], [3, 0]]))]],
  ['Top_Glyph', () => [line('M-9 -10H9'), line('M0 10V-5'), line('M-6 1L0 -5L6 1')]],
  ['Bottom_Glyph', () => [line('M-9 10H9'), line('M0 -10V5'), line('M-6 -1L0 5L6 -1')]],
  // Paragraph marks: a pilcrow frame (bowl with a hole) and an arrow
  ['Up_Para_Glyph', () => [fill('M-10 -10H2V10H-1V-7H-3V10H-6V0A5 5 0 0 1 -10 -10ZM-7 -7A2 2 0 0 0 -6 -3V-7Z'), line('M8 8V-8'), line('M4 -4L8 -8L12 -4')]],
  ['Down_Para_Glyph', () => [fill('M-10 -10H2V10H-1V-7H-3V10H-6V0A5 5 0 0 1 -10 -10ZM-7 -7A2 2 0 0 0 -6 -3V-7Z'), line('M8 -8V8'), line('M4 4L8 8L12 4')]],
  // Print: a printer body with its paper slot cut out
  ['Print_Glyph', () => [fill('M-12 -4H12V7H7V2H-7V7H-12ZM-9 -1V1H-6V-1Z'), line('M-6 -4V-11H6V-4'), line('M-6 4H6V11H-6Z')]],
  ['Undo_Glyph', () => [line('M-8 -3H4A6 6 0 0 1 4 9H-2'), line('M-3 -8L-8 -3L-3 2')]],
  ['Redo_Glyph', () => [line('M8 -3H-4A6 6 0 0 0 -4 9H2'), line('M3 -8L8 -3L3 2')]],
  // Do not disturb: a crescent inside a ring
  ['DND_Glyph', () => [fill(`${circlePath(0, 0, 12)}${circlePath(0, 0, 10, false)}`), fill('M3 -7A7 7 0 1 0 7 3A5.5 5.5 0 0 1 3 -7Z')]],
  ['Zap_Glyph', () => [fill(pathOf([[2, -12], [-8, 2], [-1, 2], [-3, 12], [8, -3], [1, -3]]))]],
  // Pow: an eight-pointed star with a round hole
  ['Pow_Glyph', () => [fill(`${pathOf(Array.from({ length: 16 }, (_, i) => {
    const r = i % 2 ? 5.5 : 12;
    const a = (i * Math.PI) / 8;
    return [r * Math.sin(a), -r * Math.cos(a)];
  }))}${circlePath(0, 0, 2.5, false)}`)]],
  ['Bam_Glyph', () => [fill(pathOf([[-11, -9], [-3, -5], [1, -12], [3, -4], [12, -7], [6, 0], [12, 8], [2, 5], [-1, 12], [-4, 4], [-12, 6], [-6, -1]]))]],
];

export const ARROW_GLYPHS = [
  ['Up_Arrow', () => [arrowHead('up'), line('M0 0V10')]],
  ['Down_Arrow', () => [arrowHead('down'), line('M0 0V-10')]],
  ['Left_Arrow', () => [arrowHead('left'), line('M0 0H10')]],
  ['Right_Arrow', () => [arrowHead('right'), line('M0 0H-10')]],
];

export const FRONT_MARKS = ['Escape', 'Back', 'Forward', 'Find', 'Replace', 'Reload', 'Top', 'Bottom', 'Up Para', 'Dn Para', 'Print', 'Undo', 'Redo', 'DND', 'Zap', 'Pow', 'Bam'];
export const TRANSPORT_MARKS = ['USB', 'Host 1', 'Host 2', 'Host 3'];

// The Tallowmere's aux controls and drums drawn on their own, from the same shapes as the
// keyboard drawing, each with its box in the drawing's units.
import { button, drum, knob } from './tallowmere.mjs';
import { BUTTONS, DIGIT_WINDOW, KNOB, TIMER_DIGITS, WORDOMETER_DIGITS } from './tallowmere-geometry.mjs';

const ink = (markup) => markup.replace(/#000000|#000|#231F20|#1d1d1b/gi, 'currentColor');

function drumBox({ xs, y }) {
  const left = xs[0] - DIGIT_WINDOW.w / 2 - 14;
  const right = xs[xs.length - 1] + DIGIT_WINDOW.w / 2 + 14;
  return { x: left, y: y - 28, w: right - left, h: 56 };
}

export function auxArts() {
  const round = (b) => ({ x: b.cx - b.r, y: b.cy - b.r, w: 2 * b.r, h: 2 * b.r });
  return {
    knob: { box: { x: KNOB.cx - KNOB.r, y: KNOB.cy - KNOB.r, w: 2 * KNOB.r, h: 2 * KNOB.r }, markup: ink(knob().join('')) },
    'timer-start-stop': { box: round(BUTTONS['timer-start-stop']), markup: ink(button(BUTTONS['timer-start-stop']).join('')) },
    'timer-reset': { box: round(BUTTONS['timer-reset']), markup: ink(button(BUTTONS['timer-reset']).join('')) },
    'wordometer-start-stop': { box: round(BUTTONS['wordometer-start-stop']), markup: ink(button(BUTTONS['wordometer-start-stop']).join('')) },
    'wordometer-reset': { box: round(BUTTONS['wordometer-reset']), markup: ink(button(BUTTONS['wordometer-reset'], true).join('')) },
    'timer-drum-display': { box: drumBox(TIMER_DIGITS), markup: ink(drum(TIMER_DIGITS).flat().join('')) },
    'wordometer-drum-display': { box: drumBox(WORDOMETER_DIGITS), markup: ink(drum(WORDOMETER_DIGITS).flat().join('')) },
  };
}

import { expect, test } from 'vitest';
import { placePopover } from './popover';

const win = { width: 1000, height: 800 };
const size = { width: 312, height: 400 };

test.each([
  ['beside an anchor with room on the right', { left: 100, top: 100, right: 200, bottom: 130 }, 'right', { left: 208, top: 100 }],
  ['to the left when the right edge is near', { left: 700, top: 100, right: 800, bottom: 130 }, 'right', { left: 380, top: 100 }],
  ['moved up to stay inside the bottom', { left: 100, top: 600, right: 200, bottom: 630 }, 'right', { left: 208, top: 392 }],
  ['below an anchor', { left: 100, top: 100, right: 200, bottom: 130 }, 'below', { left: 100, top: 138 }],
  ['above when there is no room below', { left: 100, top: 700, right: 200, bottom: 730 }, 'below', { left: 100, top: 292 }],
  ['within the left edge', { left: -50, top: 100, right: 10, bottom: 130 }, 'below', { left: 8, top: 138 }],
] as const)('%s', (_, anchor, side, place) => {
  expect(placePopover(anchor, size, win, side)).toEqual(place);
});

import { expect, test } from 'vitest';
import { formatDuration } from './duration';

test.each([
  [0, false, '', '0m'],
  [59, true, '', '0m 59s'],
  [3599, false, '', '59m'],
  [3600, true, '', '1h 0m'],
  [86_399, true, ' ago', '23h 59m ago'],
  [86_400 * 2 + 3 * 3600 + 59, true, '', '2d 3h'],
  [125.9, true, '', '2m 5s'],
])('%s s (seconds %s, suffix "%s") reads %s', (seconds, withSeconds, suffix, expected) => {
  expect(formatDuration(seconds, { seconds: withSeconds, suffix })).toBe(expected);
});

import { describe, expect, it } from 'vitest';
import { tallowmereKeys } from '../devices/key-tables';
import { allOffError, backlightSummary, chaseSteps, motorJogs, stallGrowth, timerIdleLimitMs } from './outputs-model';

describe('backlights', () => {
  it('the chase lights every key in order and its last step turns the last key off', () => {
    const steps = chaseSteps(tallowmereKeys);
    expect(steps).toHaveLength(tallowmereKeys.length + 1);
    expect(steps[0]).toEqual({ on: tallowmereKeys[0], off: null });
    expect(steps[1]).toEqual({ on: tallowmereKeys[1], off: tallowmereKeys[0] });
    expect(steps.at(-1)).toEqual({ on: null, off: tallowmereKeys.at(-1) });
    expect(chaseSteps([])).toEqual([]);
  });

  it.each([
    [[], 'colors shown board-wide: none (keys + timer + wordometer drums, full brightness)'],
    [['white', 'red'], 'colors shown board-wide: red, white (keys + timer + wordometer drums, full brightness)'],
  ])('summary of %j', (shown, text) => {
    expect(backlightSummary(new Set(shown))).toBe(text);
  });

  it('all-off joins every error', () => {
    expect(allOffError([])).toBeNull();
    expect(allOffError(['keys: busy', 'wordometer: timeout'])).toBe('Couldn’t turn all backlights off: keys: busy; wordometer: timeout');
  });
});

describe('motors', () => {
  it.each([
    [{ timerTestJogs: [], wordometerTestJogs: [] }, [60, -60], [100000, -100001, 1], 58_000],
    [{ timerTestJogs: [240, -240], wordometerTestJogs: [5] }, [240, -240], [5], 202_000],
  ])('jogs of %j and the timer limit', (settings, timer, wordometer, limit) => {
    const jogs = motorJogs(settings);
    expect(jogs).toEqual({ timer, wordometer });
    expect(timerIdleLimitMs(jogs.timer)).toBe(limit);
  });

  it.each([
    [3, 5, '2 lost tick(s) during test — stall/jam (is the manual reset fully seated?)'],
    [3, 3, null],
    [null, 9, null],
  ])('stalls %s → %s', (before, after, text) => {
    expect(stallGrowth(before, after)).toBe(text);
  });
});

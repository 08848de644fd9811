import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DRUM_CONFIGS, encoderText, formatTimerValue, jogText, REHOME_CHECK_MS, watchRehome } from './drum-configs';

describe('drum readouts', () => {
  it.each([
    [0, '00:00'],
    [59.9, '00:59'],
    [754, '12:34'],
    [5999, '99:59'],
    [7000, '99:59'],
    [-5, '00:00'],
  ])('shows the timer value %d as %s', (value, text) => {
    expect(formatTimerValue(value)).toBe(text);
  });

  it('names the encoder sector with its angle, jogs with their sign, and restores each drum by state name', () => {
    expect([encoderText(3), encoderText(0), encoderText(null)]).toEqual(['sector 3 · 108°', 'sector 0 · 0°', '—']);
    expect([jogText(10), jogText(-1)]).toEqual(['Jogged +10', 'Jogged -1']);
    expect([DRUM_CONFIGS.timer.restoreState, DRUM_CONFIGS.wordometer.restoreState]).toEqual(['count-down', 'wordometer']);
    expect(DRUM_CONFIGS.wordometer.homing).toBe(false);
  });
});

describe('re-home check', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('is done at the first check past 2500 ms after acceptance once the motor is idle', () => {
    const accepted = Date.now();
    let busy = false;
    const onEnd = vi.fn();
    watchRehome(accepted, () => busy, onEnd);
    vi.advanceTimersByTime(REHOME_CHECK_MS * 3); // 2250 ms
    expect(onEnd).not.toHaveBeenCalled();
    busy = true;
    vi.advanceTimersByTime(REHOME_CHECK_MS * 4); // 5250 ms, still moving
    expect(onEnd).not.toHaveBeenCalled();
    busy = false;
    vi.advanceTimersByTime(REHOME_CHECK_MS);
    expect(onEnd).toHaveBeenCalledExactlyOnceWith('done');
  });

  it('gives up past 240 000 ms with the motor still busy, and never calls that a success', () => {
    const onEnd = vi.fn();
    watchRehome(Date.now(), () => true, onEnd);
    vi.advanceTimersByTime(240_000);
    expect(onEnd).not.toHaveBeenCalled();
    vi.advanceTimersByTime(REHOME_CHECK_MS);
    expect(onEnd).toHaveBeenCalledExactlyOnceWith('timed-out');
    vi.advanceTimersByTime(REHOME_CHECK_MS * 10);
    expect(onEnd).toHaveBeenCalledOnce();
  });

  it('stops checking when the page stops it', () => {
    const onEnd = vi.fn();
    const stop = watchRehome(Date.now(), () => false, onEnd);
    stop();
    vi.advanceTimersByTime(10_000);
    expect(onEnd).not.toHaveBeenCalled();
  });
});

import { describe, expect, test } from 'vitest';
import { angleOfWpm, equilibriumOf, NeedleSim } from './needle-sim';

/** Runs the simulation in 1/60 s frames and records each position. */
function run(sim: NeedleSim, seconds: number, frame = 1 / 60): number[] {
  const path: number[] = [];
  for (let t = 0; t < seconds; t += frame) {
    sim.step(frame);
    path.push(sim.wpm);
  }
  return path;
}

describe('NeedleSim', () => {
  test('angles: the rest peg, zero, upright and full scale', () => {
    expect(angleOfWpm(-4)).toBeCloseTo(-77.104, 9);
    expect(new NeedleSim().angle).toBeCloseTo(-77.104, 9);
    expect(angleOfWpm(0)).toBeCloseTo(-73.2, 9);
    expect(angleOfWpm(75)).toBe(0);
    expect(angleOfWpm(150)).toBeCloseTo(73.2, 9);
  });

  test.each([
    [200, 200],
    [8, 8],
    [0, -6],
    [-3, -6],
    [4, -6 + 14 * 0.5],
    [5, 2.75],
  ])('equilibrium of %s is %s', (signal, e) => {
    expect(equilibriumOf(signal)).toBeCloseTo(e, 9);
  });

  test('a signal of 60 overshoots, then settles near 60 and rests', () => {
    const sim = new NeedleSim();
    sim.setSignal(60);
    const path = run(sim, 6);
    expect(Math.max(...path)).toBeGreaterThan(60.5);
    expect(Math.abs(sim.wpm - 60)).toBeLessThanOrEqual(0.4 + 0.15);
    expect(sim.atRest).toBe(true);
  });

  test('a signal of 5 comes to rest within the static friction of 2.75', () => {
    const sim = new NeedleSim();
    sim.setSignal(5);
    run(sim, 6);
    expect(sim.atRest).toBe(true);
    expect(Math.abs(sim.wpm - 2.75)).toBeLessThanOrEqual(0.4);
  });

  test('a signal of 200 reaches the 157.5 peg, bounces once at a quarter of its speed and stays', () => {
    const sim = new NeedleSim();
    sim.setSignal(200);
    let arrivals = 0;
    let before = 0;
    let after = 0;
    let wasOnPeg = false;
    for (let i = 0; i < 240 * 4; i++) {
      const v = sim.velocity;
      sim.step(1 / 240);
      const onPeg = sim.wpm === 157.5;
      if (onPeg && !wasOnPeg) {
        arrivals += 1;
        if (arrivals === 1) {
          before = v;
          after = sim.velocity;
        }
      }
      wasOnPeg = onPeg;
    }
    expect(arrivals).toBe(2);
    // The speed at the peg is the one after the impact substep, a little above the one before it.
    expect(-after / before).toBeGreaterThan(0.23);
    expect(-after / before).toBeLessThan(0.26);
    expect(sim.wpm).toBe(157.5);
    expect(sim.atRest).toBe(true);
  });

  test('a needle following a slowly rising signal comes to rest instead of creeping on', () => {
    const sim = new NeedleSim();
    let signal = 0;
    for (let i = 0; i < 600; i++) {
      signal += (60 - signal) * (1 - Math.exp(-1 / 60 / 0.25));
      sim.setSignal(signal);
      sim.step(1 / 60);
    }
    expect(sim.atRest).toBe(true);
    expect(Math.abs(sim.wpm - 60)).toBeLessThanOrEqual(0.4);
  });

  test('at zero signal the needle lies on its rest peg and stays there', () => {
    const sim = new NeedleSim({ from: { wpm: 40, signal: 0 } });
    run(sim, 5);
    expect(sim.wpm).toBe(-4);
    expect(sim.atRest).toBe(true);
    run(sim, 1);
    expect(sim.wpm).toBe(-4);
  });

  test('a pulse kicks a resting needle and it comes back to rest', () => {
    const sim = new NeedleSim({ from: { wpm: 60, signal: 60 } });
    sim.pulse();
    expect(sim.atRest).toBe(false);
    const path = run(sim, 3);
    expect(Math.max(...path)).toBeGreaterThan(60.1);
    expect(Math.max(...path)).toBeLessThan(61.5);
    expect(sim.atRest).toBe(true);
  });

  test('reduced motion ignores pulses and glides to the target without overshoot', () => {
    const sim = new NeedleSim({ reducedMotion: true });
    sim.pulse();
    expect(sim.atRest).toBe(true);
    sim.setSignal(60);
    const path = run(sim, 2);
    expect(Math.max(...path)).toBeLessThanOrEqual(60);
    expect(path.every((x, i) => i === 0 || x >= path[i - 1]!)).toBe(true);
    expect(sim.wpm).toBe(60);
  });

  test('step: whole substeps of 1/240 s, at most 0.05 s of them per call', () => {
    const sim = new NeedleSim();
    expect(sim.step(1)).toBe(12);
    expect(sim.step(1 / 480)).toBe(0);
    expect(sim.step(1 / 480)).toBe(1);
    expect(sim.step(0)).toBe(0);
    expect(sim.step(-1)).toBe(0);
  });

  test('snapTo clamps to the pegs and clears the motion', () => {
    const sim = new NeedleSim();
    sim.setSignal(100);
    sim.pulse();
    sim.step(0.05);
    sim.snapTo(300);
    expect(sim.wpm).toBe(157.5);
    expect(sim.atRest).toBe(true);
    sim.snapTo(-20);
    expect(sim.wpm).toBe(-4);
  });
});

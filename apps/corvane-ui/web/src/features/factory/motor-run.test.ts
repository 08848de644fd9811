import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MotorRun, type Drum, type MotorPort, type MotorView } from './motor-run';
import { realClock } from './page-clock';

type Health = Record<string, unknown>;

const STILL: Health = { timer_moving: false, wordometer_moving: false, wordometer_pending_ticks: 0, timer_stalls: 0, wordometer_stalls: 0 };

/** A unit whose health reads come from `health` (called with the read's number), the rest answering at once. */
function unit(health: (n: number) => Health | Error, extra: Partial<MotorPort> = {}) {
  const calls: string[] = [];
  let reads = 0;
  const port: MotorPort = {
    health: async () => {
      calls.push('health');
      const answer = health(reads++);
      if (answer instanceof Error) throw answer;
      return answer;
    },
    jog: async (drum: Drum, ticks: number) => {
      calls.push(`jog ${drum} ${ticks}`);
      return { stalled: false, achieved_ticks: ticks };
    },
    home: async () => void calls.push('home'),
    halt: async () => void calls.push('halt'),
    unit: async () => ({ motor_busy: false }),
    ...extra,
  };
  return { port, calls, reads: () => reads };
}

function start(port: MotorPort, jogs = { timer: [60, -60], wordometer: [100000, -100001, 1] }) {
  let view: MotorView | null = null;
  const run = new MotorRun(port, jogs, realClock, (v) => (view = v));
  run.askRun();
  run.confirmRun();
  return { run, view: () => view ?? run.current() };
}

const panels = (view: MotorView) => [view.state, view.drums.timer.state, view.drums.timer.detail, view.drums.wordometer.state, view.drums.wordometer.detail];

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('motor run', () => {
  it('runs both sequences, waits for two quiet reads of each drum, and passes both once judged', async () => {
    // Read 0 is the stall baseline; the timer turns until read 3, the wordometer counts down until read 5.
    const u = unit((n) => ({ ...STILL, timer_moving: n < 3, wordometer_moving: n < 5, wordometer_pending_ticks: Math.max(0, 5 - n) * 10 }));
    const { run, view } = start(u.port);
    await vi.advanceTimersByTimeAsync(0);
    expect(u.calls.slice(0, 7)).toEqual(['health', 'home', 'jog wordometer 100000', 'jog timer 60', 'jog wordometer -100001', 'jog timer -60', 'jog wordometer 1']);
    expect(view().drums.timer.detail).toBe('jogs queued — waiting for the drum to finish before re-homing…');
    await vi.advanceTimersByTimeAsync(1000);
    expect(view().motion).toBe('Motors running — 40 tick(s) remaining…');
    await vi.advanceTimersByTimeAsync(700 * 3);
    expect(view().state).toBe('settling');
    expect(u.calls.filter((c) => c === 'home')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1000 + 700 * 2);
    expect(panels(view())).toEqual(['verify', 'verify', 'home → 60, -60 ticks → home', 'verify', 'jogs 100000, -100001, 1 — must end reading 0']);
    run.judge('timer', true);
    run.judge('wordometer', true);
    await vi.advanceTimersByTimeAsync(0);
    expect(panels(view())).toEqual([
      'done',
      'pass',
      'home → 60, -60 ticks → home; operator confirmed 0:00',
      'pass',
      'jogs 100000, -100001, 1 — must end reading 0; operator confirmed 0',
    ]);
    expect(run.drumOutcomes().map((o) => o.status)).toEqual(['pass', 'pass']);
  });

  it('fails a stalled drum at once and keeps the other going; a wrong end reading fails its drum', async () => {
    const u = unit(() => STILL, {
      jog: async (drum, ticks) => (drum === 'wordometer' && ticks < 0 ? { stalled: true, achieved_ticks: -40 } : { stalled: false, achieved_ticks: ticks }),
    });
    const { run, view } = start(u.port);
    await vi.advanceTimersByTimeAsync(1000 + 700);
    expect(panels(view()).slice(3)).toEqual(['fail', 'stalled after -40/-100001 ticks']);
    await vi.advanceTimersByTimeAsync(1000 + 700);
    expect(view().drums.timer.state).toBe('verify');
    run.judge('timer', false);
    await vi.advanceTimersByTimeAsync(0);
    expect(panels(view()).slice(0, 3)).toEqual(['failed', 'fail', 'operator reports wrong end state (expected 0:00)']);
  });

  it('halts when both sequences fail', async () => {
    const u = unit(() => STILL, { jog: async () => Promise.reject(new Error('motor offline')), home: async () => undefined });
    const { view } = start(u.port);
    await vi.advanceTimersByTimeAsync(0);
    expect(panels(view())).toEqual(['failed', 'fail', 'motor offline', 'fail', 'motor offline']);
    expect(u.calls.at(-1)).toBe('halt');
  });

  // With slow reads the stall baseline takes one read before the wait starts; the limit still counts on the clock.
  it.each([
    ['answers at once', 0, 58_000 - 1, 58_000],
    ['each read takes 2 s', 2000, 2000 + 58_000 - 1, 2000 + 58_000 + 2000],
  ])('gives the timer 10 s plus 400 ms a tick to go idle (%s)', async (_, latencyMs, runningAt, failedBy) => {
    const u = unit(() => ({ ...STILL, timer_moving: true }));
    const slow: MotorPort = { ...u.port, health: () => new Promise((resolve) => setTimeout(() => resolve(u.port.health()), latencyMs)) };
    const { view } = start(latencyMs === 0 ? u.port : slow);
    await vi.advanceTimersByTimeAsync(runningAt);
    expect(view().drums.timer.state).toBe('running');
    await vi.advanceTimersByTimeAsync(failedBy - runningAt);
    expect(view().drums.timer.detail).toBe('drum never reported idle after 60, -60 ticks');
  });

  it('fails every unjudged drum when the drums never settle in 10 minutes, and halts', async () => {
    const u = unit((n) => ({ ...STILL, wordometer_pending_ticks: n === 0 ? 0 : 7 }));
    const { view } = start(u.port);
    await vi.advanceTimersByTimeAsync(1000 + 700 + 1000 + 700);
    expect(panels(view()).slice(0, 2)).toEqual(['settling', 'verify']);
    expect(view().motion).toBe('Wordometer running — 7 tick(s) remaining…');
    await vi.advanceTimersByTimeAsync(600_000);
    expect(panels(view())).toEqual(['failed', 'fail', 'drum never reported idle', 'fail', 'drum never reported idle']);
    expect(u.calls.at(-1)).toBe('halt');
  });

  it('falls back to the device list after three failed health reads', async () => {
    let busy = true;
    const u = unit(() => new Error('unknown method'), { unit: async () => ({ motor_busy: busy }) });
    const { view } = start(u.port);
    await vi.advanceTimersByTimeAsync(1000 + 700 * 2);
    expect(view().fallback).toBe(true);
    expect(u.reads()).toBe(4);
    busy = false;
    await vi.advanceTimersByTimeAsync(700 * 2);
    expect(view().state).toBe('settling');
    await vi.advanceTimersByTimeAsync(1000 + 700);
    expect(panels(view()).slice(0, 4)).toEqual(['verify', 'verify', 'home → 60, -60 ticks → home', 'verify']);
    expect(u.reads()).toBe(4);
  });

  it.each([
    ['sent', async () => undefined, 'E-STOP sent — motors coasting.'],
    ['refused', async () => Promise.reject(new Error('link down')), 'E-STOP send failed (link down) — power the unit off if motors are still moving.'],
  ])('E-STOP while settling fails the waiting drums and stops the reads (%s)', async (_, halt, text) => {
    const u = unit((n) => ({ ...STILL, wordometer_moving: n > 0 }), { halt });
    const { run, view } = start(u.port);
    await vi.advanceTimersByTimeAsync(1000 + 700 * 2);
    expect(view().state).toBe('settling');
    run.emergencyStop();
    const reads = u.reads();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(u.reads()).toBe(reads);
    expect([...panels(view()), view().estop]).toEqual(['failed', 'fail', 'emergency stop', 'fail', 'emergency stop', text]);
    expect(run.failOutcomes()).toEqual([
      { status: 'fail', detail: 'emergency stop' },
      { status: 'fail', detail: 'emergency stop' },
    ]);
  });

  it('fails a drum whose stall counter grew during the test', async () => {
    const u = unit((n) => ({ ...STILL, timer_stalls: n === 0 ? 2 : 5 }));
    const { run, view } = start(u.port);
    await vi.advanceTimersByTimeAsync(1000 + 700 + 1000 + 700);
    run.judge('timer', true);
    run.judge('wordometer', true);
    await vi.advanceTimersByTimeAsync(0);
    expect(panels(view())).toEqual(['failed', 'fail', '3 lost tick(s) during test — stall/jam (is the manual reset fully seated?)', 'pass', 'jogs 100000, -100001, 1 — must end reading 0; operator confirmed 0']);
  });

  it('leaving halts the motors and no read follows', async () => {
    const u = unit(() => ({ ...STILL, timer_moving: true }));
    const { run } = start(u.port);
    await vi.advanceTimersByTimeAsync(1000);
    run.dispose();
    const reads = u.reads();
    await vi.advanceTimersByTimeAsync(60_000);
    expect([u.reads(), u.calls.at(-1)]).toEqual([reads, 'halt']);
  });

  it('reports a manual jog that stalls, and ignores zero', async () => {
    const u = unit(() => STILL, { jog: async () => ({ stalled: true, achieved_ticks: 3 }) });
    let view: MotorView | null = null;
    const run = new MotorRun(u.port, { timer: [60], wordometer: [1] }, realClock, (v) => (view = v));
    run.manualJog('wordometer', 0);
    run.manualJog('wordometer', 10);
    await vi.advanceTimersByTimeAsync(0);
    expect(view!.manual).toEqual({ timer: null, wordometer: 'stalled after 3 ticks' });
  });
});

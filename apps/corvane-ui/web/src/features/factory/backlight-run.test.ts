import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BacklightRun, type BacklightPort, type BacklightView } from './backlight-run';
import { BACKLIGHT_COLOURS } from './outputs-model';
import { realClock } from './page-clock';

const KEYS = [
  { row: 0, col: 0 },
  { row: 0, col: 1 },
  { row: 1, col: 0 },
];

function board(fail: Partial<Record<'setAll' | 'set' | 'timer' | 'wordometer', string>> = {}) {
  const sent: string[] = [];
  const answer = (what: keyof typeof fail, line: string) => {
    sent.push(line);
    return fail[what] ? Promise.reject(new Error(fail[what])) : Promise.resolve(null);
  };
  const port: BacklightPort = {
    setAll: (c) => answer('setAll', `all ${c.h},${c.s},${c.v}`),
    set: (row, col, c) => answer('set', `${row},${col} ${c.h},${c.s},${c.v}`),
    drumSetAll: (drum, c) => answer(drum, `${drum} ${c.h},${c.s},${c.v}`),
  };
  let view: BacklightView | null = null;
  const run = new BacklightRun(port, KEYS, realClock, (v) => (view = v));
  return { run, sent, view: () => view ?? run.current() };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const [red, green, blue, white] = BACKLIGHT_COLOURS as [typeof BACKLIGHT_COLOURS[0], typeof BACKLIGHT_COLOURS[0], typeof BACKLIGHT_COLOURS[0], typeof BACKLIGHT_COLOURS[0]];

describe('backlight run', () => {
  it('sets keys and both drums to each colour, white without saturation', async () => {
    const b = board();
    for (const colour of [red, green, blue, white]) await b.run.showColour(colour);
    expect(b.sent).toEqual([
      ...['all', 'timer', 'wordometer'].map((w) => `${w} 0,255,255`),
      ...['all', 'timer', 'wordometer'].map((w) => `${w} 512,255,255`),
      ...['all', 'timer', 'wordometer'].map((w) => `${w} 1024,255,255`),
      ...['all', 'timer', 'wordometer'].map((w) => `${w} 0,0,255`),
    ]);
    expect([[...b.view().shown], b.view().lit.size, b.view().drumsLit]).toEqual([['red', 'green', 'blue', 'white'], 3, true]);
  });

  it('counts a colour as shown only when every command went through', async () => {
    const b = board({ wordometer: 'drum busy' });
    await b.run.showColour(blue);
    expect([[...b.view().shown], b.view().lit.size, b.view().error]).toEqual([[], 0, 'drum busy']);
  });

  it('toggles one key in the current colour, and says when it could not', async () => {
    const b = board();
    await b.run.showColour(green);
    await b.run.toggle(1);
    await b.run.toggle(1);
    expect(b.sent.slice(3)).toEqual(['0,1 0,0,0', '0,1 512,255,255']);
    expect([...b.view().lit]).toEqual([0, 2, 1]);
    const failing = board({ set: 'no such LED' });
    await failing.run.toggle(0);
    expect(failing.view().error).toBe('Couldn’t light that LED: no such LED');
  });

  it('chases one key at a time every 90 ms and ends with the last one off', async () => {
    const b = board();
    b.run.startChase();
    await vi.advanceTimersByTimeAsync(0);
    expect(b.sent).toEqual(['0,0 0,255,255']);
    await vi.advanceTimersByTimeAsync(89);
    expect(b.sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1 + 90 * 2);
    expect(b.sent).toEqual(['0,0 0,255,255', '0,0 0,0,0', '0,1 0,255,255', '0,1 0,0,0', '1,0 0,255,255', '1,0 0,0,0']);
    expect([b.view().chasing, b.view().lit.size]).toEqual([false, 0]);
  });

  it('all off tries every command and joins the errors', async () => {
    const b = board({ setAll: 'keys timed out', timer: 'timer drum busy' });
    b.run.startChase();
    const error = await b.run.allOff();
    await vi.advanceTimersByTimeAsync(500);
    expect(error).toBe('Couldn’t turn all backlights off: keys timed out; timer drum busy');
    expect(b.sent.filter((line) => line.endsWith(' 0,0,0'))).toEqual(['all 0,0,0', 'timer 0,0,0', 'wordometer 0,0,0']);
    expect(b.view().chasing).toBe(false);
  });

  it('leaving stops the chase and turns everything off', async () => {
    const b = board();
    b.run.startChase();
    b.run.dispose();
    await vi.advanceTimersByTimeAsync(1000);
    expect(b.sent).toEqual(['0,0 0,255,255', 'all 0,0,0', 'timer 0,0,0', 'wordometer 0,0,0']);
  });
});

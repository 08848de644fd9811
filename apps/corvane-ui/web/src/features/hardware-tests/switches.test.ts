import { describe, expect, it } from 'vitest';
import { applySwitchEvent, EMPTY_RUN, progressPercent, progressText, runPill, subscribeFailureText, switchAt, switchDisplayName, SWITCH_COUNT, TEST_SWITCHES } from './switches';

describe('key-switch run', () => {
  it('lists the three drum buttons, then the 88 keys row by row', () => {
    expect(SWITCH_COUNT).toBe(91);
    expect(TEST_SWITCHES.slice(0, 4).map((s) => [s.id, s.row, s.col, s.name])).toEqual([
      ['wordometer-start-stop', 3, 13, 'Wordometer Start/Stop'],
      ['timer-start-stop', 3, 14, 'Timer Start/Stop'],
      ['timer-reset', 3, 15, 'Timer Reset'],
      ['fn-escape', 0, 0, 'Escape'],
    ]);
    expect(TEST_SWITCHES.at(-1)).toMatchObject({ kind: 'key', row: 5, col: 10 });
  });

  it.each([
    [0, 0, 'fn-escape'],
    [1, 1, 'num-1'],
    [5, 10, TEST_SWITCHES.at(-1)!.id],
    [3, 13, 'wordometer-start-stop'],
    [3, 15, 'timer-reset'],
    [5, 12, undefined], // the joystick is not a switch of this test
    [3, 16, undefined],
    [9, 0, undefined],
  ])('maps (%i, %i) to %s', (row, col, id) => {
    expect(switchAt(row, col)?.id).toBe(id);
  });

  it.each([
    [{ id: 'fn-escape', name: 'Escape' }, 'Escape'],
    [{ id: 'a', legend: 'A' }, 'A'],
    [{ id: 'num-1', legend: { top: '!', bottom: '1' } }, '1'],
    [{ id: 'blank' }, 'blank'],
  ])('names %j as %s', (key, name) => {
    expect(switchDisplayName(key)).toBe(name);
  });

  it('registers on press, clears the current switch only on its own release, and ignores unknown positions', () => {
    let run = applySwitchEvent(EMPTY_RUN, { row: 0, col: 0, pressed: true });
    run = applySwitchEvent(run, { row: 3, col: 14, pressed: true });
    expect(run.current).toBe('timer-start-stop');
    expect(applySwitchEvent(run, { row: 0, col: 0, pressed: false }).current).toBe('timer-start-stop');
    run = applySwitchEvent(run, { row: 3, col: 14, pressed: false });
    expect(run.current).toBeNull();
    expect(applySwitchEvent(run, { row: 5, col: 12, pressed: true })).toBe(run);
    expect([...run.registered]).toEqual(['fn-escape', 'timer-start-stop']);
    expect(applySwitchEvent(run, { row: 0, col: 0, pressed: true }).registered.size).toBe(2);
  });

  it('reports progress and the pill', () => {
    expect(progressText(50)).toBe('50 / 91 switches registered');
    expect([progressPercent(50), progressPercent(1), progressPercent(91)]).toEqual([55, 1, 100]);
    const pill = (over: Partial<Parameters<typeof runPill>[0]>) => runPill({ streamError: false, running: false, confirmed: false, allRegistered: false, ...over })?.text ?? null;
    expect([pill({ streamError: true, running: true }), pill({ running: true }), pill({ running: true, confirmed: true }), pill({ allRegistered: true }), pill({})]).toEqual([
      'Stream error', 'Starting…', 'Listening', 'All registered', null,
    ]);
    expect(subscribeFailureText(new Error('device busy'))).toBe(
      'Couldn’t read the key matrix: device busy. Stop and start the test to retry; if it persists, reconnect Tallowmere over USB.',
    );
    expect(subscribeFailureText('x')).toMatch(/^Couldn’t read the key matrix: couldn’t start the matrix stream\. /);
  });
});

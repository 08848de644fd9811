import { describe, expect, it } from 'vitest';
import { stepsToEntries, type ChainEntry, type ChainStep } from '../devices/adapt';
import type { MacroRecord } from '../keymap/document';
import {
  deleteQuestion,
  deviceStepLimit,
  deviceStepsOf,
  fitNote,
  macroEntries,
  macroIdFromName,
  macroOptions,
  macroRowDetail,
  missingExamples,
  randomId,
  savedMacro,
  searchMacros,
  selectionAfterDelete,
  withMacro,
} from './macro-model';
import { createRecorder } from './recorder';

const key = (k: string, ...modifiers: string[]): ChainEntry => ({ action: { kind: 'keycode', key: k, modifiers }, delay_ms: 10 });
const macro = (id: string, steps: MacroRecord['steps'] = []): MacroRecord => ({ id, steps });

describe('macro ids', () => {
  it('come from the name, made unique', () => {
    const first = macroIdFromName('Scene break!', []);
    expect([first, macroIdFromName('Scene break!', [first]), macroIdFromName('  Scene   break!! ', [first, 'scene-break-2'])]).toEqual([
      'scene-break',
      'scene-break-2',
      'scene-break-3',
    ]);
    expect(macroIdFromName('!!!', [])).toBe('macro');
    expect(macroIdFromName('!!!', ['macro', 'macro-3'])).toBe('macro-2');
    expect(macroIdFromName('Café 2', [])).toBe('caf-2');
  });

  it('of the device-macro editor use a UUID, else the time and six base-36 characters', () => {
    expect(randomId('macro-', () => '1b4e28ba-2fa1-11d2-883f-0016d3cca427')).toBe('macro-1b4e28ba-2fa1-11d2-883f-0016d3cca427');
    expect(randomId('step-', null, () => 36 ** 3, () => 0.5)).toBe('step-1000-iiiiii');
  });
});

describe('device steps and the fit note', () => {
  const five = ['h', 'e', 'l', 'l', 'o'].map((k) => key(k));

  it.each<[string, ChainEntry[], number, string]>([
    ['four keystrokes fit', five.slice(0, 4), 4, 'Runs on the keyboard. No Corvane required (4/4 device steps).'],
    ['five keystrokes exceed the default limit', five, deviceStepLimit(undefined), 'Exceeds the keyboard’s 4-step limit. Runs through Corvane when a bound key fires.'],
    ['a device that takes more', five, deviceStepLimit({ macro_max_steps: 16 }), 'Runs on the keyboard. No Corvane required (5/16 device steps).'],
    ['a link is a rich step', [key('a'), { action: { kind: 'launcher-url', url: 'https://x' }, delay_ms: 0 }], 4, 'Uses rich steps (apps, links, device actions). Runs through Corvane when a bound key fires.'],
    ['nothing fits trivially', [], 4, 'Runs on the keyboard. No Corvane required (0/4 device steps).'],
  ])('%s', (_, entries, limit, note) => {
    expect(fitNote(entries, limit)).toBe(note);
  });

  it('a five-keystroke macro saves its five device steps; one with a link saves none and its chain', () => {
    expect(savedMacro('hello', five).steps.map((s) => s.keycode)).toEqual(['h', 'e', 'l', 'l', 'o']);
    const url: ChainEntry[] = [{ action: { kind: 'launcher-url', url: 'https://example.org' }, delay_ms: 0 }];
    expect(savedMacro('link', url)).toEqual({ id: 'link', steps: [], chain: url });
  });

  it('device steps carry "meta" in the order shift, ctrl, alt, meta', () => {
    expect(deviceStepsOf([key('s', 'cmd', 'ctrl', 'alt', 'shift'), key('t', 'meta')])).toEqual([
      { keycode: 's', modifiers: ['shift', 'ctrl', 'alt', 'meta'], delay_ms: 10 },
      { keycode: 't', modifiers: ['meta'], delay_ms: 10 },
    ]);
    expect(deviceStepLimit({ macro_max_steps: 'x' })).toBe(4);
  });

  it('a macro without a chain opens as keycode entries, "meta" read back as "cmd"', () => {
    expect(macroEntries(macro('m', [{ keycode: 'x', modifiers: ['shift', 'meta'], delay_ms: 20 }]))).toEqual([
      { action: { kind: 'keycode', key: 'x', modifiers: ['cmd', 'shift'] }, delay_ms: 20 },
    ]);
  });
});

describe('texts', () => {
  const steps = (n: number) => Array.from({ length: n }, (_, i) => ({ keycode: i === 0 ? '' : 'a', modifiers: i === 0 ? ['shift', 'ctrl'] : [], delay_ms: 10 }));

  it.each<[MacroRecord, string, string]>([
    [macro('e'), 'Empty', 'e · (empty macro)'],
    [macro('one', [{ keycode: 'enter', modifiers: [], delay_ms: 10 }]), '1 step · enter', 'one · enter'],
    [macro('two', [{ keycode: 'a', modifiers: ['meta'], delay_ms: 10 }, { keycode: 'b', modifiers: [], delay_ms: 10 }]), '2 steps · ⌘ A …', 'two · meta+a, b'],
    [macro('three', steps(3)), '3 steps · ⇧⌃ ? …', 'three · shift+ctrl+(empty), a, …'],
  ])('%o: row %j, option %j', (m, row, option) => {
    expect(macroRowDetail(m)).toBe(row);
    expect(macroOptions([m])).toEqual([{ value: m.id, label: option }]);
  });

  it('the delete question names the macro', () => {
    expect(deleteQuestion('a')).toBe('“a” will be erased from the device, and any key bound to it will stop doing anything. This can’t be undone.');
    expect(deleteQuestion(undefined)).toBe('This macro will be erased from the device, and any key bound to it will stop doing anything. This can’t be undone.');
  });
});

describe('the list', () => {
  it('searches by trimmed lower-cased text and sorts by id', () => {
    const list = [macro('zeta'), macro('alpha-note'), macro('note')];
    expect(searchMacros(list, '  NOTE ').map((m) => m.id)).toEqual(['alpha-note', 'note']);
  });

  it.each<[string[], string, string | null]>([
    [['a', 'b', 'c'], 'b', 'c'],
    [['c', 'a', 'b'], 'c', 'b'],
    [['a', 'b', 'c'], 'a', 'b'],
    [['a'], 'a', null],
  ])('deleting from %j the macro %j selects %j', (ids, deleted, selected) => {
    expect(selectionAfterDelete(ids, deleted)).toBe(selected);
  });

  it('a save replaces the macro of its id in place, or appends', () => {
    const saved = { id: 'b', steps: [] };
    expect(withMacro([{ id: 'a' }, { id: 'b', old: true }, { id: 'c' }], saved)).toEqual([{ id: 'a' }, saved, { id: 'c' }]);
    expect(withMacro([{ id: 'a' }], saved)).toEqual([{ id: 'a' }, saved]);
  });

  it('example macros already present are not added again', () => {
    expect(missingExamples([macro('example-ellipsis')]).map((m) => m.id)).toEqual(['example-scene-break', 'example-note-to-self']);
  });
});

describe('recording', () => {
  const press = (key: string, mods: Partial<Record<'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey', boolean>> = {}) => ({
    key,
    metaKey: false,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });

  it('A, a pause of 3.5 s, B gives A, a wait of 2000 ms, B', () => {
    let now = 1000;
    let n = 0;
    const rec = createRecorder(() => now, () => `r-${++n}`);
    const steps: ChainStep[] = [];
    steps.push(...rec.press(press('A', { shiftKey: true })));
    now += 3500;
    steps.push(...rec.press(press('Shift', { shiftKey: true })));
    steps.push(...rec.press(press('b')));
    now += 120.4;
    steps.push(...rec.press(press('ArrowUp', { metaKey: true, ctrlKey: true })));
    steps.push(...rec.press(press('Enter')));
    expect(steps.map(({ type, value }) => ({ type, value }))).toEqual([
      { type: 'keyCombo', value: { key: 'a', modifiers: ['shift'] } },
      { type: 'wait', value: 2000 },
      { type: 'keyCombo', value: { key: 'b', modifiers: [] } },
      { type: 'wait', value: 120 },
      { type: 'keyCombo', value: { key: 'arrow-up', modifiers: ['meta', 'ctrl'] } },
      { type: 'keyCombo', value: { key: 'enter', modifiers: [] } },
    ]);
    expect(stepsToEntries(steps).map((e) => (e.action as { key?: unknown }).key)).toEqual(['a', 'b', 'arrow-up', 'enter']);
  });
});

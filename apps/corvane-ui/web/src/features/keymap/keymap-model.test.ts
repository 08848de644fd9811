import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  actionLabel,
  chainLabel,
  chainToSteps,
  documentKeyName,
  stepKeyName,
  stepsToChain,
  stepsToEntries,
  type ChainStep,
} from '../devices/adapt';
import { readChain, readKeymapDocument, readLayers, readMacros, withBinding, withMacros, type BindingChain } from './document';
import { captureDisplayName, capturedStepKey, deviceKeyName } from './key-names';

const counterIds = (prefix: string) => {
  let n = 0;
  return () => `${prefix}${++n}`;
};

const s = (type: ChainStep['type'], value: unknown): ChainStep => ({ id: `t-${type}-${JSON.stringify(value)}`, type, value }) as ChainStep;
const combo = (key: string, ...modifiers: string[]) => s('keyCombo', { key, modifiers });
const withoutIds = (steps: ChainStep[]) => steps.map(({ type, value }) => ({ type, value }));

describe('steps to chains', () => {
  it.each<[string, ChainStep[], BindingChain]>([
    [
      'key names are written in the document form and modifiers once each, meta as cmd',
      [combo('Return', 'shift', 'meta', 'meta'), combo('↑'), combo('PageDown', 'ctrl'), combo('Esc'), combo('Space')],
      {
        pre: [],
        primary: { kind: 'keycode', key: 'enter', modifiers: ['cmd', 'shift'] },
        post: [
          { action: { kind: 'keycode', key: 'arrow-up', modifiers: [] }, delay_ms: 0 },
          { action: { kind: 'keycode', key: 'page-down', modifiers: ['ctrl'] }, delay_ms: 0 },
          { action: { kind: 'keycode', key: 'escape', modifiers: [] }, delay_ms: 0 },
          { action: { kind: 'keycode', key: 'space', modifiers: [] }, delay_ms: 0 },
        ],
      },
    ],
    [
      'waits are clamped to 0..60000 before they fold',
      [combo('a'), s('wait', 90000), s('wait', -5), combo('b')],
      { pre: [], primary: { kind: 'keycode', key: 'a', modifiers: [] }, post: [{ action: { kind: 'keycode', key: 'b', modifiers: [] }, delay_ms: 60000 }] },
    ],
    [
      'waits folded past a dropped step stay within what one wait holds',
      [combo('a'), s('wait', 60000), s('macro', ''), s('wait', 60000), combo('b')],
      { pre: [], primary: { kind: 'keycode', key: 'a', modifiers: [] }, post: [{ action: { kind: 'keycode', key: 'b', modifiers: [] }, delay_ms: 60000 }] },
    ],
  ])('%s', (_, steps, chain) => {
    expect(stepsToChain(steps)).toEqual(chain);
  });

  it('a chain converts back with a wait before each delayed entry, pre first', () => {
    const chain = readChain({
      pre: [{ action: { kind: 'timer-action', id: 'cycle-mode' }, delay_ms: 40 }],
      primary: { kind: 'keycode', key: 'a', modifiers: ['cmd'] },
      post: [{ action: { kind: 'writer-action', id: 'writer.find' }, delay_ms: 0 }, { action: { kind: 'mystery' }, delay_ms: 5 }],
    });
    const steps = chainToSteps(chain, counterIds('s-adapt-'));
    expect(steps.map((x: ChainStep) => x.id)).toEqual(['s-adapt-1', 's-adapt-2', 's-adapt-3', 's-adapt-4', 's-adapt-5', 's-adapt-6']);
    expect(withoutIds(steps)).toEqual([
      { type: 'wait', value: 40 },
      { type: 'timer', value: 'cycleMode' },
      { type: 'keyCombo', value: { key: 'a', modifiers: ['meta'] } },
      { type: 'writerAction', value: 'find' },
      { type: 'wait', value: 5 },
      { type: 'writerAction', value: 'mystery' },
    ]);
  });

  it('the first example returns as a key combo and a writer action', () => {
    const chain = stepsToChain([s('wait', 100), s('wait', 50), combo('A'), s('wait', 0), s('writerAction', 'find')]);
    expect(withoutIds(chainToSteps(chain))).toEqual([
      { type: 'keyCombo', value: { key: 'a', modifiers: [] } },
      { type: 'writerAction', value: 'find' },
    ]);
  });
});

describe('key names', () => {
  it.each([
    // event key, capture display, stored in the step, written to the document, read back
    ['ArrowUp', 'Up', '↑', 'arrow-up', '↑'],
    ['ArrowDown', 'Down', '↓', 'arrow-down', '↓'],
    ['ArrowLeft', 'Left', '←', 'arrow-left', '←'],
    ['ArrowRight', 'Right', '→', 'arrow-right', '→'],
    ['Enter', 'Enter', 'Return', 'enter', 'Return'],
    ['Escape', 'Escape', 'Esc', 'escape', 'Esc'],
    [' ', 'Space', 'Space', 'space', 'Space'],
    ['Backspace', 'Backspace', 'Backspace', 'backspace', 'Backspace'],
    ['Tab', 'Tab', 'Tab', 'tab', 'Tab'],
    ['PageDown', 'PageDown', 'PageDown', 'page-down', 'PageDown'],
    ['F12', 'F12', 'F12', 'f12', 'F12'],
    ['Q', 'Q', 'q', 'q', 'q'],
    ['é', 'É', 'é', 'é', 'é'],
  ])('%j: %j, %j, %j, %j', (eventKey, display, stored, written, back) => {
    expect(captureDisplayName(eventKey)).toBe(display);
    expect(capturedStepKey(eventKey)).toBe(stored);
    expect(documentKeyName(stored)).toBe(written);
    expect(stepKeyName(written)).toBe(back);
  });

  it.each([
    ['ArrowUp', 'arrow-up'],
    ['Enter', 'enter'],
    ['Escape', 'escape'],
    [' ', 'space'],
    ['Delete', 'delete'],
    ['A', 'a'],
    ['PageUp', 'page-up'],
  ])('the recorders write %j as %j', (eventKey, name) => {
    expect(deviceKeyName(eventKey)).toBe(name);
  });

  it('names the document uses stay as they are when they do not read as words', () => {
    expect(stepKeyName('num-1')).toBe('num-1');
    expect(documentKeyName(stepKeyName('left-control'))).toBe('left-control');
    // capitalised, a one-letter word would run into the next one ("EN" reads back as "en")
    expect(stepKeyName('e-n')).toBe('e-n');
    expect(documentKeyName(stepKeyName('e-n'))).toBe('e-n');
  });
});

describe('the document', () => {
  const doc = {
    version: 3,
    device_id: 'd1',
    schema_version: 1,
    extra: { kept: true },
    layers: [
      { index: 0, name: 'base', bindings: [{ position: 'a', chain: { pre: [], primary: { kind: 'future-kind', x: 1 }, post: [] } }, { junk: 1 }] },
      { index: 1, name: 'FUNCTION', bindings: 'not a list' },
      'not a layer',
    ],
    macros: [{ id: 'm', steps: [{ keycode: 'a', modifiers: ['shift'], delay_ms: 10 }] }, { id: 7 }],
  };

  it('reads layers, bindings and macros and skips what it cannot read', () => {
    expect(readLayers(doc)).toEqual([
      { index: 0, name: 'base', bindings: [{ position: 'a', chain: { pre: [], primary: { kind: 'future-kind', x: 1 }, post: [] } }] },
      { index: 1, name: 'FUNCTION', bindings: [] },
    ]);
    expect(readMacros(doc)).toEqual([{ id: 'm', steps: [{ keycode: 'a', modifiers: ['shift'], delay_ms: 10 }] }]);
    expect(readKeymapDocument([1, 2])).toEqual({});
  });

  it('a binding edit replaces that binding in place and nothing else', () => {
    const chain: BindingChain = { pre: [], primary: { kind: 'disabled' }, post: [] };
    const edited = withBinding(doc, 0, 'a', chain);
    expect(edited).toEqual({ ...doc, layers: [{ ...doc.layers[0] as object, bindings: [{ position: 'a', chain }, { junk: 1 }] }, doc.layers[1], doc.layers[2]] });
    expect(withBinding(doc, 0, 'a', null)['layers']).toEqual([{ ...doc.layers[0] as object, bindings: [{ junk: 1 }] }, doc.layers[1], doc.layers[2]]);
  });

});

describe('never throws and settles after one round', () => {
  const json = fc.jsonValue();
  const action = fc.oneof(
    fc.record({ kind: fc.constantFrom('keycode', 'writer-action', 'macro', 'layer-mod', 'timer-action', 'wordometer-action', 'media-key', 'launcher-app', 'launcher-url', 'disabled', 'constructor'), key: json, modifiers: json, id: json, macro_id: json, layer: json, mode: json, usage: json, target: json, url: json }),
    fc.record({ kind: fc.string(), key: fc.string(), modifiers: fc.array(fc.constantFrom('cmd', 'meta', 'ctrl', 'alt', 'shift', 'control')) }),
    json,
  );
  const chain = fc.oneof(fc.record({ pre: fc.array(fc.record({ action, delay_ms: json })), primary: action, post: fc.array(fc.record({ action, delay_ms: json })) }), json);

  it('reader, labels and conversions take any JSON', () => {
    fc.assert(
      fc.property(chain, fc.anything(), (c, anything) => {
        readLayers(anything);
        readMacros(anything);
        chainLabel(readChain(c));
        actionLabel(anything as never);
        stepsToEntries(chainToSteps(readChain(c)));
      }),
    );
  });

  it('steps → chain → steps is stable after one round', () => {
    fc.assert(
      fc.property(chain, (c) => {
        const once = chainToSteps(readChain(c));
        const twice = chainToSteps(stepsToChain(once));
        expect(withoutIds(twice)).toEqual(withoutIds(chainToSteps(stepsToChain(twice))));
        expect(stepsToChain(twice)).toEqual(stepsToChain(once));
      }),
    );
  });

  it('a saved edit leaves every other field and binding as it came', () => {
    fc.assert(
      fc.property(fc.dictionary(fc.string(), json), fc.array(fc.record({ index: fc.integer({ min: 0, max: 3 }), name: fc.string(), bindings: fc.array(fc.record({ position: fc.constantFrom('a', 'b', 'c'), chain: json })) })), fc.integer({ min: 0, max: 3 }), fc.constantFrom('a', 'b', 'd'), chain, (fields, layers, index, position, c) => {
        const before = { ...fields, layers };
        const snapshot = structuredClone(before);
        const after = withBinding(before, index, position, stepsToChain(chainToSteps(readChain(c))));
        expect(before).toEqual(snapshot);
        const untouched = (doc: typeof before) => ({ ...doc, layers: undefined });
        expect(untouched(after as typeof before)).toEqual(untouched(before));
        const editedLayer = (after['layers'] as typeof layers).findIndex((l) => l.index === index);
        (after['layers'] as typeof layers).forEach((layer, i) => {
          const original = layers[i];
          if (original === undefined) return;
          if (i !== editedLayer) expect(layer).toEqual(original);
          else {
            const others = (l: (typeof layers)[number]) => l.bindings.filter((b) => b.position !== position);
            expect(others(layer)).toEqual(others(original));
          }
        });
        expect(withMacros(before, [])).toEqual({ ...before, macros: [] });
      }),
    );
  });
});

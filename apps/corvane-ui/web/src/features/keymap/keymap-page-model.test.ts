import { describe, expect, it } from 'vitest';
import type { ChainStep } from '../devices/adapt';
import { readLayers } from './document';
import {
  blockedReason,
  currentlyText,
  editedLayerIndex,
  KNOB_INPUTS,
  keyResetSteps,
  layerMarks,
  layerViews,
  presetStepId,
  presetsFor,
  viewOfModifierKey,
  withHooks,
  withSteps,
} from './keymap-page-model';

const ids = () => {
  let n = 0;
  return () => `t${++n}`;
};
const keycode = (key: string, modifiers: string[] = []) => ({ kind: 'keycode', key, modifiers });
const chain = (primary: unknown, post: unknown[] = [], pre: unknown[] = []) => ({ pre, primary, post });
const doc = {
  version: 3,
  layers: [
    { index: 0, name: 'base', bindings: [
      { position: 'a', chain: chain(keycode('a')) },
      { position: 'b', chain: chain(keycode('q')) },
      { position: 'c', chain: chain({ kind: 'macro', macro_id: 'macro-7' }, [{ action: keycode('x'), delay_ms: 0 }]) },
      { position: 'enter', chain: chain(keycode('enter', ['cmd'])) },
      { position: 'timer-start-stop', chain: chain({ kind: 'timer-action', id: 'start' }, [], [{ action: keycode('z'), delay_ms: 0 }]) },
      { position: 'joystick-up', chain: chain(keycode('arrow-up')) },
    ] },
    { index: 4, name: 'FUNCTION', bindings: [] },
  ],
  macros: [{ id: 'macro-7', steps: [] }],
};
const layers = readLayers(doc);
const macroIds = new Set(['macro-7']);

describe('layer views', () => {
  it('names views for the host and maps modifier keys to them; a Mac has no Alt Gr view', () => {
    expect(layerViews(false).map((v) => v.name)).toEqual(['Base', 'Shift', 'Control', 'Windows', 'Alt', 'Alt Gr', 'Shift + Alt Gr', 'Function']);
    expect(layerViews(true).map((v) => v.name)).toEqual(['Base', 'Shift', 'Control', 'Command', 'Option', 'Shift + Option', 'Function']);
    expect(layerViews(true).find((v) => v.id === 'windows')!.held).toEqual(['bot-alt', 'bot-altgr']);
    const keys = ['zxcv-shift-r', 'bot-control-l', 'bot-windows', 'bot-alt', 'bot-altgr', 'bot-function', 'home-a'];
    expect(keys.map((k) => viewOfModifierKey(k, false))).toEqual(['shift', 'control', 'windows', 'alt', 'altgr', 'fn', undefined]);
    expect(keys.map((k) => viewOfModifierKey(k, true))).toEqual(['shift', 'control', 'alt', 'windows', 'windows', 'fn', undefined]);
  });

  it('edits layer 0 from Base and the layer named function in any case from Function; modifier views edit nothing', () => {
    expect([editedLayerIndex('base', layers), editedLayerIndex('fn', layers), editedLayerIndex('shift', layers)]).toEqual([0, 4, null]);
    expect(editedLayerIndex('fn', readLayers({ layers: [{ index: 0, name: 'base', bindings: [] }] }))).toBeNull();
  });

  it('marks customised keys: a chain of only the key’s own character is neither marked nor given a legend', () => {
    expect(layerMarks(layers, 0, macroIds)).toEqual({
      customized: ['home-return', 'zxcv-c', 'zxcv-b'],
      legends: { 'zxcv-c': 'Macro 7 +1', 'zxcv-b': 'Q' },
    });
  });
});

describe('what a control does now', () => {
  it.each([
    ['zxcv-b', chain(keycode('q')), 'Types Q'],
    ['zxcv-c', chain({ kind: 'macro', macro_id: 'macro-7' }, [{ action: keycode('x'), delay_ms: 0 }]), 'Macro 7 +1'],
    ['zxcv-c', chain({ kind: 'macro', macro_id: 'macro-9' }), 'Macro'],
    ['home-return', chain(keycode('enter', ['cmd'])), '⌘ enter'],
    ['home-a', chain(null), 'Unassigned'],
    ['fn-zap', null, 'Macro · Zap'],
    ['fn-dnd', null, 'Toggle focus session'],
    ['fn-find', null, 'Writer action · Find'],
    ['num-1', null, 'Types 1  ·  Shift → !'],
    ['home-a', null, 'Types A'],
    ['bot-space', null, 'Types Space'],
    ['home-return', null, 'Return'],
  ])('%s bound to %j reads %s', (keyId, bound, text) => {
    expect(currentlyText(keyId, bound as never, macroIds)).toBe(text);
  });
});

describe('saving', () => {
  const opts = { hasDevice: true, loaded: true, knobInput: 'press' as const };

  it('blocks modifier views, the mechanical wordometer reset and a missing device with their reasons', () => {
    expect(blockedReason({ kind: 'key', keyId: 'home-a' }, { ...opts, layerIndex: null })).toBe('This is a modifier view — switch to the Base or Function layer to edit a key’s binding.');
    expect(blockedReason({ kind: 'knob' }, { ...opts, layerIndex: null })).toBe('This is a modifier view — switch to the Base or Function layer to bind the knob.');
    expect(blockedReason({ kind: 'aux', auxId: 'timer-reset' }, { ...opts, layerIndex: null })).toBe('This is a modifier view — switch to the Base or Function layer to add this button’s hooks.');
    expect(blockedReason({ kind: 'aux', auxId: 'wordometer-reset' }, { ...opts, layerIndex: 0 })).toBe('The wordometer reset is mechanical. It can’t be rebound or given hooks.');
    expect(blockedReason({ kind: 'key', keyId: 'home-a' }, { ...opts, hasDevice: false, layerIndex: 0 })).toBe('Connect a Tallowmere over USB to save keymap changes.');
    expect(blockedReason({ kind: 'key', keyId: 'home-a' }, { ...opts, loaded: false, layerIndex: 0 })).toBe('Saving this selection isn’t available yet.');
    expect(blockedReason({ kind: 'key', keyId: 'home-a' }, { ...opts, layerIndex: 0 })).toBeNull();
  });

  it('writes the knob’s press input only at joystick-click, leaving the other inputs', () => {
    const press = KNOB_INPUTS.find((i) => i.id === 'press')!;
    const steps: ChainStep[] = [{ id: 's1', type: 'media', value: 'mute' }];
    const written = withSteps(doc, 0, press.position, steps);
    const bindings = readLayers(written)[0]!.bindings;
    expect(bindings.find((b) => b.position === 'joystick-click')!.chain).toEqual(chain({ kind: 'media-key', usage: 'mute' }));
    expect(bindings.filter((b) => b.position !== 'joystick-click')).toEqual(layers[0]!.bindings);
  });

  it('keeps the timer button’s primary and writes BEFORE steps as pre with waits folded into delays', () => {
    const before: ChainStep[] = [
      { id: 's1', type: 'wait', value: 150 },
      { id: 's2', type: 'writerAction', value: 'save' },
    ];
    const after: ChainStep[] = [{ id: 's3', type: 'wait', value: 40 }, { id: 's4', type: 'media', value: 'mute' }, { id: 's5', type: 'wait', value: 10 }];
    const written = readLayers(withHooks(doc, 0, 'timer-start-stop', before, after))[0]!.bindings.find((b) => b.position === 'timer-start-stop')!;
    expect(written.chain).toEqual({
      pre: [{ action: { kind: 'writer-action', id: 'writer.save' }, delay_ms: 150 }],
      primary: { kind: 'timer-action', id: 'start' },
      post: [{ action: { kind: 'media-key', usage: 'mute' }, delay_ms: 40 }],
    });
  });

  it('resets a key to its own character, else to one empty key combo', () => {
    expect(keyResetSteps('num-minus', ids())).toEqual([{ id: 't1', type: 'keyCombo', value: { modifiers: [], key: '-' } }]);
    expect(keyResetSteps('home-return', ids())).toEqual([{ id: 't1', type: 'keyCombo', value: null }]);
  });

  it('offers the knob only one-step presets, with "p-" step ids of six base-36 characters', () => {
    expect(presetsFor({ kind: 'knob' }).map((p) => p.label)).toEqual(['Save']);
    expect(presetsFor({ kind: 'key', keyId: 'home-a' }).map((p) => p.label)).toEqual(['Save', 'Find then focus', 'Quick sprint']);
    expect(presetStepId(() => 0.999)).toBe('p-zzzzzz');
    expect(presetStepId()).toMatch(/^p-[0-9a-z]{6}$/);
  });
});

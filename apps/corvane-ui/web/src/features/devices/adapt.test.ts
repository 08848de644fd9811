import { describe, expect, it } from 'vitest';
import {
  KEYMAP_POSITIONS,
  actionLabel,
  actionToStep,
  chainLabel,
  chainToSteps,
  defaultKeycodeOf,
  isCustomized,
  keyIdToPosition,
  layerLabel,
  overrideLegend,
  positionToKeyId,
  stepToAction,
  stepsToChain,
  type AnyAction,
  type BindingChain,
  type ChainStep,
} from './adapt';
import { tallowmereKeys } from './key-tables';

const counter = () => {
  let n = 0;
  return () => `s-adapt-${++n}`;
};
const key = (k: string, modifiers: string[] = []): AnyAction => ({ kind: 'keycode', key: k, modifiers });
const chain = (primary: AnyAction | null, post: AnyAction[] = []): BindingChain => ({
  pre: [],
  primary,
  post: post.map((action) => ({ action, delay_ms: 0 })),
});

describe('positions and drawing keys', () => {
  it('maps every Tallowmere key to one position and back', () => {
    for (const { id } of tallowmereKeys) {
      const position = keyIdToPosition(id);
      expect(position, id).toBeDefined();
      expect(positionToKeyId(position!), id).toBe(id);
    }
    for (const position of KEYMAP_POSITIONS) {
      const id = positionToKeyId(position);
      if (id !== undefined) expect(keyIdToPosition(id), position).toBe(position);
    }
    expect(KEYMAP_POSITIONS.filter((p) => positionToKeyId(p) === undefined)).toEqual([
      'joystick-click',
      'joystick-rotate-right',
      'joystick-rotate-left',
      'joystick-up',
      'joystick-down',
      'joystick-left',
      'joystick-right',
      'timer-start-stop',
      'timer-reset',
      'wordometer-toggle',
    ]);
  });

  it.each([
    ['top-document-top', 'fn-top'],
    ['num-equals', 'num-equal'],
    ['left-bracket', 'qwe-lbrace'],
    ['enter', 'home-return'],
    ['comma', 'zxcv-comma'],
    ['left-meta', 'bot-windows'],
    ['right-meta', 'bot-control-r'],
    ['page-down', 'nav-page-down'],
    ['arrow-left', 'nav-left'],
    ['nowhere', undefined],
  ])('%s is drawn as %s', (position, id) => {
    expect(positionToKeyId(position)).toBe(id);
  });
});

describe('action labels', () => {
  it.each<[AnyAction, string]>([
    [key('s', ['ctrl']), '⌃ S'],
    [key('z', ['meta', 'shift']), '⌘⇧ Z'],
    [key('k', ['cmd', 'control', 'option', 'hyper']), '⌘⌃⌥hyper K'],
    [key('enter'), 'enter'],
    [key('special'), 'Console'],
    [key('function'), 'Function'],
    [key('special', ['alt']), '⌥ special'],
    [{ kind: 'macro', macro_id: 'macro-1' }, 'Macro'],
    [{ kind: 'layer-mod', layer: 1, mode: 'tap-hold' }, 'Layer 1 · tap-hold'],
    [{ kind: 'writer-action', id: 'navigateBack' }, 'Navigate back'],
    [{ kind: 'writer-action', id: 'end_session-NOW' }, 'End session now'],
    [{ kind: 'launcher-app', target: 'firefox.desktop' }, 'Launch firefox.desktop'],
    [{ kind: 'launcher-url', url: 'https://example.org' }, 'Open URL'],
    [{ kind: 'timer-action', id: 'cycle-mode' }, 'Timer · cycle-mode'],
    [{ kind: 'wordometer-action', id: 'set-target' }, 'Wordometer · set-target'],
    [{ kind: 'media-key', usage: 'prev-track' }, 'Previous track'],
    [{ kind: 'media-key', usage: 'brightness-down' }, 'Brightness down'],
    [{ kind: 'media-key', usage: 'shuffle' }, 'shuffle'],
    [{ kind: 'disabled' }, 'Off'],
    [{ kind: 'rgb-effect', effect: 'wave' }, 'Unknown action (rgb-effect)'],
  ])('%j reads %s', (action, label) => {
    expect(actionLabel(action)).toBe(label);
  });

  it('summarises a chain by its primary and the count of further steps', () => {
    expect(chainLabel(chain(key('s', ['ctrl']), [key('a'), { kind: 'disabled' }]))).toBe('⌃ S +2');
    expect(chainLabel({ pre: [{ action: key('a'), delay_ms: 0 }], primary: key('b'), post: [] })).toBe('B +1');
    expect(chainLabel(chain(null, [key('a')]))).toBe('');
  });

  it.each([
    [0, 'Base layer'],
    [1, 'Function layer'],
    [4, 'App layer 4'],
  ])('layer %i is %s', (layer, label) => {
    expect(layerLabel(layer)).toBe(label);
  });
});

describe('override legends', () => {
  const macros = new Set(['macro-3', 'macro-intro']);
  it.each<[string, BindingChain | null, string | undefined]>([
    ['a', chain(key('a')), undefined],
    ['a', chain(key('A')), undefined],
    ['a', chain(key('b')), 'B'],
    ['a', chain(key('a', ['shift'])), '⇧ A'],
    ['a', chain(key('a'), [key('b')]), 'A +1'],
    ['num-minus', chain(key('-')), undefined],
    ['num-minus', chain(key('minus')), undefined],
    ['num-1', chain(key('1')), undefined],
    ['num-1', chain(key('2')), '2'],
    ['quote', chain(key("'")), undefined],
    ['tab', chain(key('b')), undefined],
    ['top-undo', chain(key('z', ['ctrl'])), undefined],
    ['k', chain({ kind: 'macro', macro_id: 'macro-3' }), 'Macro 3'],
    ['k', chain({ kind: 'macro', macro_id: 'macro-3' }, [key('a'), key('b')]), 'Macro 3 +2'],
    ['k', chain({ kind: 'macro', macro_id: 'macro-intro' }), 'intro'],
    ['k', chain({ kind: 'macro', macro_id: 'macro-9' }), 'Macro'],
    ['k', chain({ kind: 'disabled' }), 'Off'],
    ['k', chain(null), undefined],
    ['k', null, undefined],
  ])('%s bound to %j shows %j', (position, binding, legend) => {
    expect(overrideLegend(position, binding, macros)).toBe(legend);
  });
});

describe('customised keys', () => {
  it.each<[string, BindingChain | null, boolean]>([
    ['a', null, false],
    ['a', chain(key('a')), false],
    ['a', chain(key('A')), false],
    ['a', chain(key('a', ['ctrl'])), true],
    ['a', chain(key('a'), [key('b')]), true],
    ['a', chain({ kind: 'disabled' }), true],
    ['num-1', chain(key('1')), false],
    ['num-equals', chain(key('=')), false],
    ['enter', chain(key('Return')), false],
    ['space', chain(key('Space')), false],
    ['arrow-up', chain(key('↑')), false],
    ['caps-lock', chain(key('escape')), true],
    ['right-meta', chain(key('right-control')), false],
    ['left-meta', chain(key('left-meta')), false],
    ['top-undo', chain(key('z', ['ctrl'])), true],
    ['special', chain(key('special')), true],
    ['a', chain(null), false],
  ])('%s bound to %j: %s', (position, binding, customised) => {
    expect(isCustomized(position, binding)).toBe(customised);
  });

  it.each([
    ['num-backspace', 'backspace'],
    ['num-grave', 'grave'],
    ['right-meta', 'right-control'],
    ['top-escape', undefined],
    ['joystick-click', undefined],
  ])('%s sends %s by default', (position, keycode) => {
    expect(defaultKeycodeOf(position)).toBe(keycode);
  });
});

describe('steps and chains', () => {
  it('folds waits into the next action and drops the primary’s delay and trailing waits', () => {
    const steps: ChainStep[] = [
      { id: '1', type: 'wait', value: 100 },
      { id: '2', type: 'wait', value: 50 },
      { id: '3', type: 'keyCombo', value: { modifiers: [], key: 'a' } },
      { id: '4', type: 'wait', value: 0 },
      { id: '5', type: 'writerAction', value: 'find' },
      { id: '6', type: 'wait', value: 300 },
    ];
    const converted = stepsToChain(steps);
    expect(converted).toEqual({
      pre: [],
      primary: { kind: 'keycode', key: 'a', modifiers: [] },
      post: [{ action: { kind: 'writer-action', id: 'writer.find' }, delay_ms: 0 }],
    });
    expect(chainToSteps(converted, counter())).toEqual([
      { id: 's-adapt-1', type: 'keyCombo', value: { modifiers: [], key: 'a' } },
      { id: 's-adapt-2', type: 'writerAction', value: 'find' },
    ]);
  });

  it('carries a delay over dropped steps and puts it back as a wait', () => {
    const converted = stepsToChain([
      { id: '1', type: 'disabled', value: null },
      { id: '2', type: 'wait', value: 120 },
      { id: '3', type: 'launchApp', value: '  ' },
      { id: '4', type: 'wait', value: 'x' as unknown as number },
      { id: '5', type: 'wait', value: 30 },
      { id: '6', type: 'media', value: 'mute' },
    ]);
    expect(converted.post).toEqual([{ action: { kind: 'media-key', usage: 'mute' }, delay_ms: 150 }]);
    expect(chainToSteps(converted, counter()).map((s) => [s.type, s.value])).toEqual([
      ['disabled', null],
      ['wait', 150],
      ['media', 'mute'],
    ]);
  });

  it('turns a chain of only waits or keyless combos into an unassigned chain', () => {
    expect(
      stepsToChain([
        { id: '1', type: 'wait', value: 100 },
        { id: '2', type: 'keyCombo', value: null },
        { id: '3', type: 'keyCombo', value: { modifiers: ['ctrl'], key: '' } },
      ]),
    ).toEqual({ pre: [], primary: null, post: [] });
  });

  it.each<[ChainStep, AnyAction, ChainStep['value']]>([
    [{ id: 'x', type: 'keyCombo', value: { modifiers: ['meta', 'shift'], key: 'z' } }, { kind: 'keycode', key: 'z', modifiers: ['cmd', 'shift'] }, { modifiers: ['meta', 'shift'], key: 'z' }],
    [{ id: 'x', type: 'writerAction', value: 'undo' }, { kind: 'writer-action', id: 'writer.undo' }, 'undo'],
    [{ id: 'x', type: 'focus', value: { action: 'endSession' } }, { kind: 'writer-action', id: 'quillmoor.focus.endSession' }, { action: 'endSession' }],
    [{ id: 'x', type: 'focus', value: {} }, { kind: 'writer-action', id: 'quillmoor.focus.toggle' }, { action: 'toggle' }],
    [{ id: 'x', type: 'macro', value: 'macro-2' }, { kind: 'macro', macro_id: 'macro-2' }, 'macro-2'],
    [{ id: 'x', type: 'layer', value: { mode: 'oneShot', layer: 'base' } }, { kind: 'layer-mod', layer: 0, mode: 'one-shot' }, { mode: 'oneShot', layer: 'base' }],
    [{ id: 'x', type: 'layer', value: { mode: 'tapHold', layer: 'fn' } }, { kind: 'layer-mod', layer: 1, mode: 'tap-hold' }, { mode: 'tapHold', layer: 'fn' }],
    [{ id: 'x', type: 'timer', value: 'pause' }, { kind: 'timer-action', id: 'start' }, 'start'],
    [{ id: 'x', type: 'timer', value: 'cycleMode' }, { kind: 'timer-action', id: 'cycle-mode' }, 'cycleMode'],
    [{ id: 'x', type: 'wordometer', value: 'toggleDisplay' }, { kind: 'wordometer-action', id: 'toggle-display' }, 'toggleDisplay'],
    [{ id: 'x', type: 'wordometer', value: 'explode' }, { kind: 'wordometer-action', id: 'reset' }, 'reset'],
    [{ id: 'x', type: 'media', value: 'eject' }, { kind: 'media-key', usage: 'eject' }, 'eject'],
    [{ id: 'x', type: 'launchApp', value: 'gedit' }, { kind: 'launcher-app', target: 'gedit' }, 'gedit'],
    [{ id: 'x', type: 'openUrl', value: 'https://x.test' }, { kind: 'launcher-url', url: 'https://x.test' }, 'https://x.test'],
    [{ id: 'x', type: 'disabled', value: null }, { kind: 'disabled' }, null],
  ])('%j ↔ %j', (step, action, back) => {
    expect(stepToAction(step)).toEqual(action);
    const made = actionToStep(action, () => 's-adapt-7');
    expect(made).toEqual({ id: 's-adapt-7', type: step.type, value: back });
  });

  it('keeps an action of an unknown kind as a writer-action step carrying the kind', () => {
    expect(actionToStep({ kind: 'rgb-effect', effect: 'wave' }, () => 's-adapt-1')).toEqual({
      id: 's-adapt-1',
      type: 'writerAction',
      value: 'rgb-effect',
    });
  });
});

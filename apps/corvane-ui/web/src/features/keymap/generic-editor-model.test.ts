import { describe, expect, it } from 'vitest';
import { readLayers, readMacros } from './document';
import {
  keycodeAction,
  layerNameToCommit,
  layerTargets,
  primaryText,
  shownChain,
  willFire,
  withAddedLayer,
  withRenamedLayer,
  withResetBinding,
} from './generic-editor-model';

const chain = (primary: unknown) => ({ pre: [], primary, post: [] });
const doc = {
  version: 2,
  layers: [
    { index: 0, name: 'base', bindings: [{ position: 'a', chain: chain({ kind: 'keycode', key: 'a', modifiers: [] }) }] },
    { index: 1, name: 'function', bindings: [{ position: 'b', chain: chain({ kind: 'disabled' }) }] },
  ],
  macros: [{ id: 'm1', steps: [{ keycode: 'x', modifiers: [], delay_ms: 0 }] }],
};

describe('generic layered editor', () => {
  it('adds layers up to 8, named by their index, and renames with a trimmed, non-blank name', () => {
    let d: Record<string, unknown> = doc;
    for (let i = 0; i < 10; i++) d = withAddedLayer(d);
    const layers = readLayers(d);
    expect(layers).toHaveLength(8);
    expect(layers[7]).toEqual({ index: 7, name: 'Layer 7', bindings: [] });
    expect([layerNameToCommit('  Gaming '), layerNameToCommit('   ')]).toEqual(['Gaming', null]);
    expect(readLayers(withRenamedLayer(d, 1, 'Fn'))[1]!.name).toBe('Fn');
  });

  it('shows the base layer’s binding on upper layers and resets to it there, to an empty chain on layer 0', () => {
    const layers = readLayers(doc);
    expect(shownChain(layers, 1, 'a')).toEqual(layers[0]!.bindings[0]!.chain);
    expect(shownChain(layers, 0, 'b')).toBeNull();
    const reset = readLayers(withResetBinding(doc, 1, 'a'));
    expect(reset[1]!.bindings.find((b) => b.position === 'a')!.chain).toEqual(chain({ kind: 'keycode', key: 'a', modifiers: [] }));
    expect(readLayers(withResetBinding(doc, 0, 'a'))[0]!.bindings[0]!.chain).toEqual(chain(null));
    expect(readLayers(withResetBinding(doc, 1, 'zz'))[1]!.bindings.find((b) => b.position === 'zz')!.chain).toEqual(chain(null));
  });

  it.each([
    [null, 'Unbound'],
    [{ kind: 'writer-action', id: 'writer.find' }, 'writer.find'],
    [{ kind: 'keycode', key: 's', modifiers: ['shift', 'cmd'] }, 'shift+cmd+s'],
    [{ kind: 'macro', macro_id: 'm1' }, '→ x'],
    [{ kind: 'layer-mod', layer: 2, mode: 'toggle' }, '→ L2 (toggle)'],
    [{ kind: 'launcher-url', url: 'https://x.y' }, 'Open URL: https://x.y'],
    [{ kind: 'media-key', usage: 'mute' }, 'Media: mute'],
    [{ kind: 'disabled' }, 'Does nothing'],
    [{ kind: 'hologram' }, 'Unknown (hologram)'],
  ])('a primary %j reads %s', (action, shown) => {
    expect(primaryText(action as never, readMacros(doc))).toBe(shown);
  });

  it('gives the picker’s combo in the order shift, ctrl, alt, meta and offers the other layers as targets', () => {
    const mods = new Set(['meta', 'shift'] as const);
    expect(keycodeAction('a', mods)).toEqual({ kind: 'keycode', key: 'a', modifiers: ['shift', 'meta'] });
    expect(willFire('a', mods)).toBe('Will fire: shift+meta+a');
    expect(layerTargets(readLayers(doc), 0)).toEqual([{ value: 1, label: 'L1 — function' }]);
  });
});

import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { actionPlaces, placesText } from './action-keys';
import { buildCatalogSet, readableActionName, rowState, shownEntryName, type CatalogEntry } from './catalog';
import { catalogCandidates, focusedDisplayName, isCapturable } from './focused-app';
import { formatKeystroke, parseKeystroke } from './keystroke';

describe('keystroke text', () => {
  it.each([
    [' command + shift + z ', { ok: true, keystroke: { modifiers: ['cmd', 'shift'], key: 'Z' } }],
    ['Shift+Control+Ctrl+k', { ok: true, keystroke: { modifiers: ['ctrl', 'shift'], key: 'K' } }],
    ['super+opt+WIN+Left', { ok: true, keystroke: { modifiers: ['alt', 'meta'], key: 'Left' } }],
    ['F5', { ok: true, keystroke: { modifiers: [], key: 'F5' } }],
    ['Ctrl++Z', { ok: false, error: 'stray or doubled "+" in "Ctrl++Z" — write modifiers as e.g. "Cmd+Shift+Z"' }],
    ['+Z', { ok: false, error: 'stray or doubled "+" in "+Z" — write modifiers as e.g. "Cmd+Shift+Z"' }],
    ['Ctrl+', { ok: false, error: 'missing key after "+" in "Ctrl+"' }],
    ['Hyper+K', { ok: false, error: 'unknown modifier "Hyper"' }],
    ['   ', { ok: false, error: 'keystroke is empty' }],
    ['', { ok: false, error: 'keystroke is empty' }],
  ])('%j', (text, expected) => {
    expect(parseKeystroke(text)).toEqual(expected);
  });

  it('shows modifier names and others as written', () => {
    expect(formatKeystroke({ modifiers: ['cmd', 'ctrl', 'alt', 'shift', 'meta'], key: 'Z' })).toBe('Cmd+Ctrl+Alt+Shift+Meta+Z');
    expect(formatKeystroke({ modifiers: ['fn'], key: 'PageUp' })).toBe('fn+PageUp');
  });

  it('never throws, and what it accepts, shown again, parses back the same', () => {
    const word = fc.constantFrom('cmd', 'Command', 'ctrl', 'control', 'alt', 'Option', 'opt', 'shift', 'meta', 'super', 'win', 'windows', 'hyper', '', ' ');
    const typed = fc.oneof(
      fc.string(),
      fc.tuple(fc.array(word, { maxLength: 4 }), fc.string({ maxLength: 4 })).map(([m, k]) => [...m, k].join('+')),
    );
    fc.assert(
      fc.property(typed, (text) => {
        const parsed = parseKeystroke(text);
        if (parsed.ok) expect(parseKeystroke(formatKeystroke(parsed.keystroke))).toEqual(parsed);
      }),
    );
  });
});

const ks = (key: string, ...modifiers: string[]) => ({ modifiers, key });
const defaults: CatalogEntry = {
  bundle_id: '_default',
  name: 'All apps (default)',
  group: 'system',
  platforms: ['linux'],
  actions: { 'writer.undo': ks('Z', 'ctrl'), 'writer.redo': ks('Z', 'ctrl', 'shift'), 'writer.find': ks('F', 'ctrl') },
  overridden: {},
  unbound: [],
  hidden: false,
};
const entry: CatalogEntry = {
  ...defaults,
  bundle_id: 'inkwell',
  name: 'Inkwell',
  group: 'editors',
  actions: { ...defaults.actions, 'writer.redo': ks('Y', 'ctrl'), 'writer.find': ks('G', 'alt') },
  overridden: { 'writer.undo': true, 'writer.find': true, 'writer.print': false },
  unbound: ['writer.undo'],
};

describe('catalog.set from an entry and one change', () => {
  it('shows an action both overridden and unbound as off and changed', () => {
    expect(rowState(entry, defaults, 'writer.undo')).toEqual({ off: true, keystroke: ks('Z', 'ctrl'), changed: true });
    expect(rowState(entry, defaults, 'writer.redo')).toEqual({ off: false, keystroke: ks('Y', 'ctrl'), changed: false });
    expect(rowState(entry, defaults, 'writer.print')).toEqual({ off: false, keystroke: null, changed: false });
  });

  it.each([
    ['reset of the switched-off action sends neither', 'writer.undo', { kind: 'reset' } as const, { 'writer.find': ks('G', 'alt') }, []],
    ['reset of an override', 'writer.find', { kind: 'reset' } as const, {}, ['writer.undo']],
    ['a keystroke takes the action out of unbound', 'writer.undo', { kind: 'set', keystroke: ks('U', 'alt') } as const, { 'writer.find': ks('G', 'alt'), 'writer.undo': ks('U', 'alt') }, []],
    ['off takes it out of the overrides', 'writer.find', { kind: 'off' } as const, {}, ['writer.undo', 'writer.find']],
    ['a shipped keystroke is not sent as the user’s', 'writer.redo', { kind: 'off' } as const, { 'writer.find': ks('G', 'alt') }, ['writer.undo', 'writer.redo']],
  ])('%s', (_, action, change, overrides, unbound) => {
    expect(buildCatalogSet(entry, action, change)).toEqual({ bundle_id: 'inkwell', overrides, unbound });
  });

  it('names actions and entries as shown', () => {
    expect(['writer.navigateBack', 'writer.paragraphUp2', 'writer.undo', 'writer.documentTop'].map(readableActionName)).toEqual([
      'Navigate Back',
      'Paragraph Up2',
      'Undo',
      'Document Top',
    ]);
    expect([shownEntryName('All apps (default)'), shownEntryName('Inkwell (default) x')]).toEqual(['All apps', 'Inkwell (default) x']);
  });
});

describe('the focused application', () => {
  it.each([
    [{ bundle_id: 'com.pembertal.quillmoor-corvane', name: 'Anything' }, null, false],
    [{ bundle_id: 'COM.Pembertal.Quillmoor-Corvane', name: 'x' }, null, false],
    [{ bundle_id: 'Corvane-UI.exe', name: 'x' }, null, false],
    [{ bundle_id: 'other', name: '  QUILLMOOR Corvane ' }, null, false],
    [{ bundle_id: 'other', name: 'corvane-ui' }, null, false],
    [{ bundle_id: 'Explorer.EXE', name: 'Windows Explorer' }, 'Windows Explorer', false],
    [{ bundle_id: 'searchhost.exe', name: 'Search' }, 'Search', false],
    [{ bundle_id: 'tessarin', name: '  ' }, null, true],
    [{ bundle_id: 'tessarin', name: 'Unknown' }, null, true],
    [{ bundle_id: ' ', name: 'Blank id' }, 'Blank id', false],
    [{ bundle_id: 'tessarin', name: 'Tessarin' }, 'Tessarin', true],
  ])('%j shows %j and captures: %s', (app, shown, capturable) => {
    expect(focusedDisplayName(app)).toBe(shown);
    expect(isCapturable(app)).toBe(capturable);
  });

  it('offers installed apps with an identity once each', () => {
    expect(
      catalogCandidates([
        { id: 'a.desktop', app_id: 'inkwell', name: 'Inkwell' },
        { id: 'b.desktop', app_id: '  ', name: 'No identity' },
        { id: 'c.desktop', app_id: 'inkwell', name: 'Inkwell again' },
        { id: 'd.desktop', app_id: 'tessarin', name: 'Tessarin' },
      ]),
    ).toEqual([
      { id: 'inkwell', name: 'Inkwell' },
      { id: 'tessarin', name: 'Tessarin' },
    ]);
  });
});

describe('keys that send an action', () => {
  const writer = (id: string) => ({ kind: 'writer-action', id });
  const chain = (primary: unknown, post: unknown[] = []) => ({ pre: [], primary, post: post.map((action) => ({ action, delay_ms: 0 })) });
  const keymap = (base: unknown[], fn: unknown[] = []) => ({
    layers: [
      { index: 0, name: 'base', bindings: base },
      { index: 1, name: 'function', bindings: fn },
    ],
  });

  it.each([
    ['the function-row key by default', keymap([]), 'writer.undo', 'On Undo key'],
    ['defaults first, then custom places on any layer', keymap([{ position: 'q', chain: chain(writer('writer.redo')) }], [{ position: 'top-escape', chain: chain({ kind: 'keycode', key: 'a', modifiers: [] }, [writer('writer.redo')]) }]), 'writer.redo', 'On Redo key + Q (custom) + Escape (custom)'],
    ['a rebound home key is not a place', keymap([{ position: 'top-find', chain: chain({ kind: 'disabled' }) }]), 'writer.find', 'Not on any key'],
    ['an action without a function-row key', keymap([{ position: 'b', chain: chain(writer('writer.bold')) }]), 'writer.bold', 'On B (custom)'],
    ['nowhere', keymap([]), 'writer.italic', 'Not on any key'],
  ])('%s', (_, doc, action, text) => {
    expect(placesText(actionPlaces(doc, action))).toBe(text);
  });
});

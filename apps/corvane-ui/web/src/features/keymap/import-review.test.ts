import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  applyLabel,
  checkImport,
  exportText,
  failedReviewText,
  groupBadge,
  groupFlags,
  locationLabel,
  NOT_AN_EXPORT,
  NOT_JSON,
  readReview,
  readyText,
  reviewText,
  skippedGroups,
  withoutSkipped,
} from './import-review';

const binding = (position: string, primary: unknown, post: unknown[] = []) => ({ position, chain: { pre: [], primary, post } });
const runs = (macro_id: string) => ({ kind: 'macro', macro_id });

const imported = {
  schema_version: 1,
  layers: [
    { index: 0, name: 'base', bindings: [binding('a', { kind: 'launcher-url', url: 'file:///x' }), binding('b', runs('macro-1')), binding('c', { kind: 'keycode', key: 'c', modifiers: [] })] },
    { index: 1, name: 'function', bindings: [binding('d', { kind: 'keycode', key: 'x', modifiers: [] }, [{ action: runs('macro-1'), delay_ms: 0 }])] },
  ],
  macros: [{ id: 'macro-1', steps: [] }, { id: 'macro-2', steps: [] }],
};

// One blocked link at a binding and one suspicious macro, as the service reports them.
const answer = {
  flags: [
    { location: { kind: 'binding', layer_index: 0, position: 'a' }, severity: 'suspicious', kind: { kind: 'url-scheme-outside-allowlist', denied: true }, summary: 'Opens a file: link', evidence: 'file:///x' },
    { location: { kind: 'macro', macro_id: 'macro-1' }, severity: 'suspicious', kind: { kind: 'launch-target-shell-syntax', denied: false }, summary: 'Shell', evidence: 'sh -c x' },
    { location: { kind: 'macro', macro_id: 'macro-1' }, severity: 'info', kind: { kind: 'other' }, summary: 'Second', evidence: '' },
    { location: { kind: 'nowhere' }, severity: 'suspicious', kind: {}, summary: '', evidence: '' },
  ],
  layer_count: 2,
  macro_count: 2,
  bound_key_count: 4,
};

describe('import checks', () => {
  it.each([
    ['not JSON', '{"schema_version": 1,', NOT_JSON],
    ['without schema_version', '{"layers": []}', NOT_AN_EXPORT],
    ['with a text schema_version', '{"schema_version": "1", "layers": []}', NOT_AN_EXPORT],
    ['without layers', '{"schema_version": 1, "layers": {}}', NOT_AN_EXPORT],
    ['a list', '[]', NOT_AN_EXPORT],
  ])('refuses %s', (_, text, error) => {
    expect(checkImport(text)).toEqual({ ok: false, error });
  });

  it('takes an export as it came', () => {
    expect(checkImport(JSON.stringify(imported))).toEqual({ ok: true, doc: imported });
  });

  it('never throws on arbitrary text or JSON', () => {
    fc.assert(fc.property(fc.oneof(fc.string(), fc.json()), (text) => void checkImport(text)));
    fc.assert(fc.property(fc.jsonValue(), (json) => void groupFlags(readReview(json).flags)));
  });

  it('exports a version 12 document at version 0 bound to no device, indented by two', () => {
    const text = exportText({ version: 12, device_id: 'tallowmere-1', schema_version: 1, layers: [] });
    expect(text).toBe('{\n  "version": 0,\n  "device_id": "",\n  "schema_version": 1,\n  "layers": []\n}');
  });
});

describe('the review', () => {
  const review = readReview(answer);
  const groups = groupFlags(review.flags);

  it('groups flags by location, blocked by a denied link and suspicious by severity', () => {
    expect(groups.map((g) => [locationLabel(g.location), groupBadge(g), g.flags.length])).toEqual([
      ['A · Base layer', 'BLOCKED', 1],
      ['Macro “macro-1”', 'SUSPICIOUS', 2],
    ]);
    expect(reviewText(review, groups)).toBe(
      'This import contains 2 layers, 2 macros and 4 bound keys. 1 item can’t be imported and will be left out. ' +
        '1 item matches patterns that need review before running. Review the remaining items. Skip any item, or cancel the import.',
    );
  });

  it.each([
    ['nothing blocked', { ...answer, flags: [answer.flags[1]], layer_count: 1, macro_count: 1, bound_key_count: 1 }, 'This import contains 1 layer, 1 macro and 1 bound key. 1 item matches patterns that need review before running. No items are blocked. Review each item, skip any item, or cancel the import.'],
    ['two suspicious', { ...answer, flags: [answer.flags[1], { ...answer.flags[1], location: { kind: 'binding', layer_index: 1, position: 'num-equals' } }] }, 'This import contains 2 layers, 2 macros and 4 bound keys. 2 items match patterns that need review before running. No items are blocked. Review each item, skip any item, or cancel the import.'],
  ])('reads %s', (_, raw, text) => {
    const r = readReview(raw);
    expect(reviewText(r, groupFlags(r.flags))).toBe(text);
  });

  it('says what a clean import holds and, when the review failed, that nothing was imported', () => {
    expect(readyText(readReview({ layer_count: 1, macro_count: 0, bound_key_count: 2 }))).toBe('Ready to import: 1 layer, 0 macros and 2 bound keys. This replaces the current keymap.');
    expect(failedReviewText('timed out')).toBe('Couldn’t run the import security review (timed out). Nothing was imported. Review the import again.');
  });

  it('always skips the blocked link; skipping the macro too drops every binding that runs it', () => {
    const only = skippedGroups(groups, new Set());
    expect(applyLabel(only.length)).toBe('Apply import (skipping 1)');
    const kept = withoutSkipped(imported, only);
    expect(kept['layers']).toEqual([{ ...imported.layers[0], bindings: imported.layers[0]!.bindings.slice(1) }, imported.layers[1]]);
    expect(kept['macros']).toEqual(imported.macros);

    const both = skippedGroups(groups, new Set([groups[1]!.key]));
    expect(applyLabel(both.length)).toBe('Apply import (skipping 2)');
    const fewer = withoutSkipped(imported, both);
    expect(fewer['layers']).toEqual([{ ...imported.layers[0], bindings: [imported.layers[0]!.bindings[2]] }, { ...imported.layers[1], bindings: [] }]);
    expect(fewer['macros']).toEqual([{ id: 'macro-2', steps: [] }]);
    expect(applyLabel(0)).toBe('Apply import anyway');
  });
});

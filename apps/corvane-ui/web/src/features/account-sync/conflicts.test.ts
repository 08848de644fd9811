import { describe, expect, it } from 'vitest';
import { choicesFor, conflictOf, decide, pickOf, reconcile, type Conflict, type Decisions } from './conflicts';
import { lineDiff } from './line-diff';

const conflict = (id: string, items: Conflict['items']): Conflict => ({ id, scope: 'account', label: id, items, changed_again: false, resolve_error: null, resolving: false });
const theme = { key: 'theme', label: 'Theme', local_json: '"dark"', remote_json: '"sepia"' };
const layout = { key: 'layout', label: 'Layout', remote_json: '"dvorak"' };
const sync = conflict('account', [theme, layout]);
const replica = conflict('replica:device', [{ key: 'backlight', label: 'Backlight', local_json: '1', remote_json: '2' }]);

function decidedAll(): Decisions {
  let d: Decisions = new Map();
  d = decide(d, sync.id, theme, 'remote');
  d = decide(d, sync.id, layout, 'local');
  return decide(d, replica.id, replica.items[0]!, 'local');
}

describe('review choices', () => {
  it.each([
    ['no status while disconnected keeps everything', 'sync', null, { theme: 'remote', layout: 'local', backlight: 'local' }],
    ['the same conflict again keeps everything', 'sync', [sync], { theme: 'remote', layout: 'local', backlight: 'local' }],
    ['an item whose other value changed loses its choice', 'sync', [conflict('account', [{ ...theme, remote_json: '"contrast"' }, layout])], { theme: null, layout: 'local', backlight: 'local' }],
    ['an item removed here since loses its choice', 'sync', [conflict('account', [{ ...theme, local_json: undefined }, layout])], { theme: null, layout: 'local', backlight: 'local' }],
    ['a sync status without the conflict drops it, not the replica’s', 'sync', [], { theme: null, layout: null, backlight: 'local' }],
    ['a replica status without its conflict drops only that', 'replica', [], { theme: 'remote', layout: 'local', backlight: null }],
  ] as const)('%s', (_name, source, conflicts, expected) => {
    const d = reconcile(decidedAll(), source, conflicts as Conflict[] | null);
    // Each item is looked up as the status shows it (or as it was, where the status does not list it).
    const shown = (c: Conflict) => (conflicts as Conflict[] | null)?.find((x) => x.id === c.id) ?? c;
    const s = shown(sync);
    expect({
      theme: pickOf(d, sync.id, s.items[0]!),
      layout: pickOf(d, sync.id, s.items[1]!),
      backlight: pickOf(d, replica.id, replica.items[0]!),
    }).toEqual(expected);
  });

  it('a choice made for other values never counts, and a conflict applies only when every item is decided', () => {
    const d = decide(new Map(), sync.id, theme, 'local');
    expect(choicesFor(d, sync)).toBeNull();
    expect(pickOf(d, sync.id, { ...theme, remote_json: '"contrast"' })).toBeNull();
    expect(choicesFor(decide(d, sync.id, layout, 'remote'), sync)).toEqual([
      { key: 'theme', pick: 'local' },
      { key: 'layout', pick: 'remote' },
    ]);
  });

  it('reads conflicts leniently: a missing side stays missing, the label falls back to the key', () => {
    expect(conflictOf({ id: 'x', items: [{ key: 'k', local_json: '1' }, { label: 'no key' }], resolving: true })).toEqual({
      id: 'x',
      scope: '',
      label: '',
      items: [{ key: 'k', label: 'k', local_json: '1' }],
      changed_again: false,
      resolve_error: null,
      resolving: true,
    });
    expect(conflictOf({ items: [] })).toBeNull();
  });
});

describe('line diff', () => {
  it('marks the lines the other side lacks, counting repeats', () => {
    const { local, remote } = lineDiff('{\n  "a": 1,\n  "a": 1,\n}', '{\r\n  "a": 1,\r\n  "b": 2,\r\n}');
    expect(local.map((l) => l.only)).toEqual([false, false, true, false]);
    expect(remote.map((l) => [l.text, l.only])).toEqual([
      ['{', false],
      ['  "a": 1,', false],
      ['  "b": 2,', true],
      ['}', false],
    ]);
    expect(lineDiff(undefined, 'x').remote).toEqual([{ text: 'x', only: true }]);
  });
});

import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildCatalogSet, type ActionChange, type CatalogEntry } from './catalog';
import { MappingRow } from './mapping-row';

afterEach(cleanup);

const ks = (key: string, ...modifiers: string[]) => ({ modifiers, key });
const defaults: CatalogEntry = {
  bundle_id: '_default',
  name: 'All apps (default)',
  group: 'system',
  platforms: ['linux'],
  actions: { 'writer.undo': ks('Z', 'ctrl') },
  overridden: {},
  unbound: [],
  hidden: false,
};
const entry: CatalogEntry = { ...defaults, bundle_id: 'inkwell', group: 'editors', overridden: { 'writer.undo': true }, unbound: ['writer.undo'] };

function row(props: Partial<Parameters<typeof MappingRow>[0]> = {}) {
  const changes: ActionChange[] = [];
  render(
    <MappingRow
      label="Undo"
      entry={entry}
      defaults={defaults}
      actionId="writer.undo"
      os="linux"
      editing={false}
      onEdit={() => {}}
      onChange={(c) => changes.push(c)}
      {...props}
    />,
  );
  return changes;
}

describe('a mapping row', () => {
  it('shows an overridden and unbound action as off and changed, and its reset sends neither', () => {
    const changes = row();
    expect(screen.getByText('Off — does nothing here')).toBeTruthy();
    expect(screen.getByText('Changed')).toBeTruthy();
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Set a key', 'Reset']);
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(changes).toEqual([{ kind: 'reset' }]);
    expect(buildCatalogSet(entry, 'writer.undo', changes[0]!)).toEqual({ bundle_id: 'inkwell', overrides: {}, unbound: [] });
  });

  it.each([
    ['mac-os', ['⌘ Cmd', '⌃ Ctrl', '⌥ Opt', '⇧ Shift'], ['cmd', 'shift']],
    ['windows', ['Ctrl', 'Alt', 'Shift', 'Win'], ['shift', 'meta']],
    ['linux', ['Ctrl', 'Alt', 'Shift', 'Super'], ['shift', 'meta']],
  ])('edits on %s with its modifier names, a captured Meta stored as the platform says', (os, toggles, captured) => {
    const changes = row({ os, editing: true, entry: defaults });
    expect([...document.querySelectorAll('.wa-toggle')].map((b) => [b.textContent, b.getAttribute('aria-pressed')])).toEqual(
      toggles.map((t) => [t, String(t.endsWith('Ctrl'))]),
    );
    fireEvent.click(screen.getByRole('button', { name: /^Capture keystroke: / }));
    fireEvent.keyDown(screen.getByRole('button', { name: /^Capture keystroke: / }), { key: 'k', metaKey: true, shiftKey: true });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(changes).toEqual([{ kind: 'set', keystroke: { modifiers: captured, key: 'K' } }]);
  });

  it('asks for a key before saving', () => {
    const onEdit = vi.fn();
    const changes = row({ editing: true, onEdit });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('alert').textContent).toBe('Pick a key (capture one or choose from the list).');
    expect(changes).toEqual([]);
  });
});

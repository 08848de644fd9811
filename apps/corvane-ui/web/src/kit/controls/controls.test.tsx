import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useState } from 'react';
import { Button, ButtonIcon, CloseButton } from './button';
import { filterChipItems, InputWithChips } from './chips';
import { confirmActionAccepts, confirmActionEntry, confirmActionPlaceholder, confirmDialogAccepts } from './confirm-rules';
import { ConfirmAction, ConfirmDialog } from './dialog';
import { EditableTitle, titleToCommit } from './editable-title';
import { labelShrinks } from './field';
import { LoadingState } from './surfaces';
import { plural } from '../hooks/plural';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('typed confirmation', () => {
  it.each([
    ['DELETE', true, true],
    ['delete', false, true],
    [' DELETE ', false, true],
    ['  dElEtE', false, true],
    ['DELET', false, false],
    ['DELETES', false, false],
    ['', false, false],
  ])('%j: exact dialog %s, forgiving action %s', (typed, dialog, action) => {
    expect(confirmDialogAccepts(typed, 'DELETE')).toBe(dialog);
    expect(confirmActionAccepts(typed, 'DELETE')).toBe(action);
  });

  it.each([
    ['reset', 'RESET'],
    ['resetting', 'RESET'],
    ['Ré', 'RÉ'],
  ])('the action field turns %j into %j', (raw, shown) => {
    expect(confirmActionEntry(raw, 'RESET')).toBe(shown);
  });

  it('shows one underscore per letter of the word', () => {
    expect(confirmActionPlaceholder('ERASE')).toBe('_____');
  });

  it('ConfirmDialog enables its confirm button only for the exact word and blocks Escape while busy', () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const { rerender } = render(
      <ConfirmDialog isOpen title="Erase drafts" confirmText="Erase" requiresTyping="ERASE" onConfirm={onConfirm} onCancel={onCancel} />,
    );
    const field = screen.getByLabelText('Type ERASE to confirm');
    const confirm = screen.getByRole('button', { name: 'Erase' }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: 'erase' } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(field, { target: { value: 'ERASE' } });
    expect(confirm.disabled).toBe(false);
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);

    rerender(<ConfirmDialog isOpen busy title="Erase drafts" confirmText="Erase" requiresTyping="ERASE" onConfirm={onConfirm} onCancel={onCancel} />);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('ConfirmDialog asks for the word again when it opens after a confirmation', () => {
    const props = { title: 'Erase drafts', confirmText: 'Erase', requiresTyping: 'ERASE', onConfirm: vi.fn(), onCancel: vi.fn() };
    const { rerender } = render(<ConfirmDialog isOpen {...props} />);
    fireEvent.change(screen.getByLabelText('Type ERASE to confirm'), { target: { value: 'ERASE' } });
    rerender(<ConfirmDialog isOpen={false} {...props} />);
    rerender(<ConfirmDialog isOpen {...props} />);
    expect((screen.getByLabelText('Type ERASE to confirm') as HTMLInputElement).value).toBe('');
    expect((screen.getByRole('button', { name: 'Erase' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('ConfirmAction runs its action once however often it is clicked, then closes', async () => {
    let finish: () => void = () => {};
    const action = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(
      <ConfirmAction
        trigger={<button type="button">Reset device</button>}
        title="Reset the device?"
        confirmLabel="Reset"
        pendingLabel="Resetting…"
        requiresTyping="RESET"
        action={action}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Reset device' }));
    const field = screen.getByLabelText('Type RESET to confirm') as HTMLInputElement;
    expect(field.placeholder).toBe('_____');
    fireEvent.change(field, { target: { value: ' reset' } });
    expect(field.value).toBe(' RESE');
    fireEvent.change(field, { target: { value: 'reset' } });
    expect(field.value).toBe('RESET');
    const confirm = screen.getByRole('button', { name: 'Reset' });
    fireEvent.click(confirm);
    fireEvent.click(confirm);
    fireEvent.submit(confirm.closest('form')!);
    expect(action).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Resetting…' })).toBeTruthy();
    await act(async () => finish());
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('ConfirmAction keeps its dialog open on a failed action and shows why, until it is tried again', async () => {
    const action = vi
      .fn<() => Promise<void>>()
      .mockRejectedValueOnce(new Error('Device is busy'))
      .mockRejectedValueOnce('')
      .mockResolvedValueOnce(undefined);
    render(
      <ConfirmAction trigger={<button type="button">Erase drafts</button>} title="Erase all drafts?" confirmLabel="Erase" action={action} />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Erase drafts' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Erase' })));
    expect(screen.getByRole('alert').textContent).toBe('Device is busy');
    expect(screen.getByRole('dialog')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Erase' })));
    expect(screen.getByRole('alert').textContent).toBe('Something went wrong.');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Erase' })));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(action).toHaveBeenCalledTimes(3);
  });
});

describe('LoadingState', () => {
  it('shows its skeleton only once 150 ms have passed', () => {
    vi.useFakeTimers();
    const { container, unmount } = render(<LoadingState />);
    act(() => void vi.advanceTimersByTime(149));
    expect(container.querySelector('.qm-skeleton')).toBeNull();
    unmount();
    const again = render(<LoadingState label="Loading drafts" />);
    act(() => void vi.advanceTimersByTime(150));
    expect(again.container.querySelector('.qm-skeleton')).not.toBeNull();
    expect(screen.getByRole('status', { name: 'Loading drafts' })).toBeTruthy();
  });
});

describe('EditableTitle', () => {
  it.each([
    ['  New name ', 'Old', 'New name'],
    ['   ', 'Old', null],
    ['Old', 'Old', null],
    [' Old ', 'Old', null],
  ])('%j over %j commits %j', (draft, current, committed) => {
    expect(titleToCommit(draft, current)).toBe(committed);
  });

  function Harness({ onCommit }: { onCommit(v: string): void }) {
    const [value, setValue] = useState('Novel');
    return (
      <EditableTitle
        value={value}
        onCommit={(v) => {
          onCommit(v);
          setValue(v);
        }}
      />
    );
  }

  it('commits on Enter, keeps the title for blanks and cancels on Escape', () => {
    const onCommit = vi.fn();
    render(<Harness onCommit={onCommit} />);
    const open = () => fireEvent.keyDown(screen.getByRole('button', { name: 'Rename: Novel' }), { key: 'Enter' });
    open();
    fireEvent.change(screen.getByRole('textbox', { name: 'Rename' }), { target: { value: '   ' } });
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Rename' }), { key: 'Enter' });
    open();
    fireEvent.change(screen.getByRole('textbox', { name: 'Rename' }), { target: { value: 'Essay' } });
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Rename' }), { key: 'Escape' });
    expect(onCommit).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Rename: Novel' })).toBeTruthy();
    open();
    fireEvent.change(screen.getByRole('textbox', { name: 'Rename' }), { target: { value: ' Essay ' } });
    fireEvent.blur(screen.getByRole('textbox', { name: 'Rename' }));
    expect(onCommit.mock.calls).toEqual([['Essay']]);
  });

  it('ends the edit once when a blur follows Enter or Escape before the field is gone', () => {
    const onCommit = vi.fn();
    render(<EditableTitle value="Novel" onCommit={onCommit} />);
    const edit = (value: string, key: string) => {
      fireEvent.click(screen.getByRole('button', { name: 'Rename: Novel' }));
      const field = screen.getByRole('textbox', { name: 'Rename' });
      fireEvent.change(field, { target: { value } });
      act(() => {
        fireEvent.keyDown(field, { key });
        fireEvent.blur(field);
      });
    };
    edit('Essay', 'Enter');
    edit('Poem', 'Escape');
    expect(onCommit.mock.calls).toEqual([['Essay']]);
  });
});

describe('chips', () => {
  it('filters on the trimmed, lower-cased text', () => {
    const items = ['Alpha', 'Beta', 'alphabet'];
    expect(filterChipItems(items, (i) => i, '  ALPHA ')).toEqual(['Alpha', 'alphabet']);
    expect(filterChipItems(items, (i) => i, '  ')).toEqual(items);
  });

  it('commits on Enter, closes on an empty Enter and removes the last removable chip on Backspace', () => {
    const commit = vi.fn();
    const remove = vi.fn();
    const onClose = vi.fn();
    render(<InputWithChips values={['a', 'b']} canRemove={(v) => v !== 'b'} remove={remove} commit={commit} onClose={onClose} />);
    const entry = screen.getByRole('textbox', { name: 'Add' });
    fireEvent.keyDown(entry, { key: 'Backspace' });
    expect(remove).not.toHaveBeenCalled();
    fireEvent.change(entry, { target: { value: 'c' } });
    fireEvent.keyDown(entry, { key: 'Enter' });
    expect(commit.mock.calls).toEqual([['c']]);
    fireEvent.keyDown(entry, { key: 'Enter' });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getAllByRole('button', { name: 'Remove' })).toHaveLength(1);
  });
});

describe('buttons', () => {
  it('a loading button is disabled and busy, with its data attributes', () => {
    render(
      <>
        <Button loading variant="outlined" colour="error" width="md" startIcon={<svg />}>
          Save
        </Button>
        <ButtonIcon aria-label="Close panel" loading>
          x
        </ButtonIcon>
      </>,
    );
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect([save.disabled, save.getAttribute('aria-busy'), save.dataset.variant, save.dataset.color, save.dataset.width, save.dataset.hasIcon]).toEqual([
      true,
      'true',
      'outlined',
      'error',
      'md',
      'true',
    ]);
    expect((screen.getByRole('button', { name: 'Close panel' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

it.each([
  [{ hasValue: false, focused: false, hasStartAddon: false }, false],
  [{ hasValue: true, focused: false, hasStartAddon: false }, true],
  [{ hasValue: false, focused: true, hasStartAddon: false }, true],
  [{ hasValue: false, focused: false, hasStartAddon: true }, true],
  [{ hasValue: false, focused: false, hasStartAddon: false, type: 'date' }, true],
  [{ hasValue: false, focused: false, hasStartAddon: false, type: 'time' }, true],
  [{ hasValue: false, focused: false, hasStartAddon: false, hasPlaceholder: true }, true],
])('field label shrink for %j is %s', (opts, shrinks) => {
  expect(labelShrinks(opts)).toBe(shrinks);
});

it.each([
  [1, 'draft', undefined, '1 draft'],
  [0, 'draft', undefined, '0 drafts'],
  [2, 'entry', 'entries', '2 entries'],
  [-1, 'key', undefined, '-1 keys'],
])('plural(%d, %s, %s) is %s', (count, word, pluralWord, text) => {
  expect(plural(count, word, pluralWord)).toBe(text);
});

describe('CloseButton', () => {
  it('is named by its label, draws the kit close icon at 16 px as decoration, and reports clicks', () => {
    const onClick = vi.fn();
    render(<CloseButton label="Close panel" onClick={onClick} />);
    const button = screen.getByRole('button', { name: 'Close panel' });
    const svg = button.querySelector('svg')!;
    expect(svg.getAttribute('width')).toBe('16');
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.querySelector('path')?.getAttribute('d')).toBe('M5 5l10 10M15 5L5 15');
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ShredConfirmDialog } from './mutation';

afterEach(cleanup);

describe('ShredConfirmDialog', () => {
  it('warns about the draft that never synced and stays disabled until SHRED is typed in capitals', () => {
    const onConfirm = vi.fn();
    const targets = [
      { slug: 'a', title: 'A', sync_state: 'synced', last_synced_at: '2026-01-01T00:00:00Z' },
      { slug: 'b', title: 'B', sync_state: 'unsynced', last_synced_at: '' },
      { slug: 'c', title: 'C', sync_state: 'live', last_synced_at: null },
    ];
    render(<ShredConfirmDialog targets={targets} busy={false} onCancel={() => {}} onConfirm={onConfirm} />);
    screen.getByRole('heading', { name: 'Shred 3 drafts?' });
    screen.getByText('1 of these drafts has never synced — there is no cloud copy.');
    const confirm = screen.getByRole('button', { name: 'Shred 3 drafts' });
    const box = screen.getByLabelText('Type SHRED to confirm');
    for (const typed of ['shred', 'SHRE', ' SHRED']) {
      fireEvent.change(box, { target: { value: typed } });
      expect(confirm).toHaveProperty('disabled', true);
    }
    fireEvent.change(box, { target: { value: 'SHRED' } });
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('reads "Shredding…" and stays closed to cancelling while running', () => {
    const onCancel = vi.fn();
    render(<ShredConfirmDialog targets={[{ slug: 'x', title: '' }]} busy onCancel={onCancel} onConfirm={() => {}} />);
    screen.getByText('“x” will be destroyed on the device, along with any synced copy. This can’t be undone.');
    expect(screen.getByRole('button', { name: 'Shredding…' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveProperty('disabled', true);
  });
});

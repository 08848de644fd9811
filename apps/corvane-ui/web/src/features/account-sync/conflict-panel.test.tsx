import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConflictPanel } from './conflict-panel';
import { decide, type Conflict, type Decisions } from './conflicts';

const conflict: Conflict = {
  id: 'replica:device',
  scope: 'device',
  label: 'Device settings',
  items: [
    { key: 'theme', label: 'Theme', local_json: '{\n  "mode": "dark"\n}', remote_json: '{\n  "mode": "sepia"\n}' },
    { key: 'layout', label: 'Key layout', remote_json: '"dvorak"' },
  ],
  changed_again: false,
  resolve_error: null,
  resolving: false,
};

function Harness({ onApply }: { onApply(c: Conflict): void }) {
  const [decisions, setDecisions] = useState<Decisions>(new Map());
  const [collapsed, setCollapsed] = useState(false);
  const [openDiffs, setOpenDiffs] = useState<ReadonlySet<string>>(new Set());
  return (
    <ConflictPanel
      conflicts={[conflict]}
      decisions={decisions}
      collapsed={collapsed}
      notice={null}
      applying={new Set()}
      openDiffs={openDiffs}
      onDecide={(c, item, pick) => setDecisions((d) => decide(d, c.id, item, pick))}
      onApply={onApply}
      onCollapse={setCollapsed}
      onToggleDiff={(id) => setOpenDiffs((s) => new Set(s.has(id) ? [] : [id]))}
    />
  );
}

describe('conflict panel', () => {
  afterEach(cleanup);

  it('choices act as radio pairs, applying waits for every item, Escape sets the panel aside', async () => {
    const user = userEvent.setup();
    const onApply = vi.fn();
    render(<Harness onApply={onApply} />);
    const apply = screen.getByRole('button', { name: 'Apply device choices' });
    expect(screen.getByText('Decide each section to apply')).toBeTruthy();
    const theme = screen.getByRole('radiogroup', { name: 'Theme' });
    const [keep, use] = [...theme.querySelectorAll<HTMLButtonElement>('[role=radio]')];
    expect([keep!.tabIndex, use!.tabIndex]).toEqual([0, -1]);
    keep!.focus();
    await user.keyboard('{ArrowRight}');
    expect(document.activeElement).toBe(use);
    expect([keep!.getAttribute('aria-checked'), use!.getAttribute('aria-checked'), keep!.tabIndex, use!.tabIndex]).toEqual(['false', 'true', -1, 0]);
    expect((apply as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole('radiogroup', { name: 'Key layout' }).querySelector<HTMLElement>('[role=radio]')!);
    expect((apply as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByText('Decide each section to apply')).toBeNull();

    use!.focus();
    await user.keyboard('{Escape}');
    const restore = screen.getByRole('button', { name: 'Settings changed on another machine — review' });
    expect(document.activeElement).toBe(restore);
    await user.click(restore);
    expect(screen.getByRole('radiogroup', { name: 'Theme' }).querySelector('[aria-checked=true]')!.textContent).toBe('Use other machine');
    await user.click(screen.getByRole('button', { name: 'Apply device choices' }));
    expect(onApply).toHaveBeenCalledWith(conflict);
  });

  it('the diff shows both sides with the lines the other lacks marked, and a removed side in words', async () => {
    const user = userEvent.setup();
    render(<Harness onApply={() => {}} />);
    const [themeDiff, layoutDiff] = screen.getAllByRole('button', { name: 'Show diff' });
    await user.click(layoutDiff!);
    expect(screen.getByText('(removed on this machine)')).toBeTruthy();
    await user.click(themeDiff!);
    const marked = [...document.querySelectorAll('[data-only]')].map((l) => [l.getAttribute('data-only'), l.textContent]);
    expect(marked).toEqual([
      ['local', '  "mode": "dark"'],
      ['remote', '  "mode": "sepia"'],
    ]);
    expect(screen.getByRole('button', { name: 'Hide diff' }).getAttribute('aria-expanded')).toBe('true');
  });
});

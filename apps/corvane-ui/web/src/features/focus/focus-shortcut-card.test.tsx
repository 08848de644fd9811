import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FocusShortcutCard, type ShortcutHost } from './focus-shortcut-card';

afterEach(cleanup);

function host(os: string, status: unknown, inShell = true): ShortcutHost & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    inShell: () => inShell,
    call: async <T,>(command: string, args: Record<string, unknown> | undefined) => {
      calls.push(args ? `${command} ${JSON.stringify(args)}` : command);
      if (command === 'host_os') return os as T;
      if (command === 'focus_shortcuts_status') return status as T;
      return null as T;
    },
  };
}

const settle = () => act(async () => {});

describe('the focus-shortcut card', () => {
  it.each([
    ['linux', true],
    ['windows', true],
    ['macos', false],
  ])('on %s inside the shell shows nothing: %s', async (os, hidden) => {
    render(<FocusShortcutCard host={host(os, { on: false, off: true })} />);
    await settle();
    expect(screen.queryByText('Quillmoor Focus On') === null).toBe(hidden);
  });

  it('shows nothing outside the shell, where it never asks the host', async () => {
    const h = host('macos', { on: true, off: true }, false);
    render(<FocusShortcutCard host={h} />);
    await settle();
    expect(screen.queryByText('Quillmoor Focus On')).toBeNull();
    expect(h.calls).toEqual([]);
  });

  it('lists what is missing, and once both are installed tells its host and can hide', async () => {
    render(<FocusShortcutCard host={host('macos', { on: false, off: true })} />);
    await settle();
    expect(screen.getByText('turns Do Not Disturb on')).toBeTruthy();
    expect(screen.getByText('Installed')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Add Quillmoor Focus On' })).toBeTruthy();
    cleanup();

    const done = vi.fn();
    render(<FocusShortcutCard host={host('macos', { on: true, off: true })} onBothInstalled={done} hideWhenInstalled />);
    await settle();
    expect(screen.queryByText('Quillmoor Focus On')).toBeNull();
    expect(done).toHaveBeenCalledTimes(1);
  });
});

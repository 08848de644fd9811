import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ThemeProvider, useTheme, type ThemePreference } from '../kit';
import { ThemeSync, type ThemeSource } from './theme-sync';

function Chooser() {
  const { preference, setPreference } = useTheme();
  return (
    <button type="button" data-testid="choose" onClick={() => setPreference(preference === 'dark' ? 'light' : 'dark')}>
      {preference}
    </button>
  );
}

function scriptedSource() {
  let answer!: (theme: ThemePreference) => void;
  let publish: ((theme: ThemePreference) => void) | null = null;
  const source = {
    get: vi.fn(() => new Promise<ThemePreference>((resolve) => (answer = resolve))),
    set: vi.fn(async () => null),
    subscribe: vi.fn((listener: (theme: ThemePreference) => void) => {
      publish = listener;
      return () => (publish = null);
    }),
  } satisfies ThemeSource;
  return { source, answer: (t: ThemePreference) => answer(t), publish: (t: ThemePreference) => publish?.(t) };
}

function mount(source: ThemeSource, stored: ThemePreference) {
  render(
    <ThemeProvider initialPreference={stored}>
      <ThemeSync source={source} />
      <Chooser />
    </ThemeProvider>,
  );
}

describe('theme synchronisation', () => {
  beforeEach(() => localStorage.clear());
  afterEach(cleanup);

  it('writes nothing chosen before the first answer, adopts the answer, then writes later choices', async () => {
    const s = scriptedSource();
    mount(s.source, 'light');
    act(() => screen.getByTestId('choose').click());
    expect(screen.getByTestId('choose').textContent).toBe('dark');
    expect(s.source.set).not.toHaveBeenCalled();
    await act(async () => s.answer('light'));
    expect(screen.getByTestId('choose').textContent).toBe('light');
    expect(s.source.set).not.toHaveBeenCalled();
    act(() => screen.getByTestId('choose').click());
    expect(s.source.set.mock.calls).toEqual([['dark']]);
  });

  it('stores and shows a published value without writing it back', async () => {
    const s = scriptedSource();
    mount(s.source, 'light');
    await act(async () => s.answer('light'));
    act(() => s.publish('dark'));
    expect(screen.getByTestId('choose').textContent).toBe('dark');
    expect(localStorage.getItem('corvane:theme')).toBe('dark');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(s.source.set).not.toHaveBeenCalled();
  });

  it('keeps the stored choice when the first read fails', async () => {
    const source: ThemeSource = { get: vi.fn(async () => Promise.reject(new Error('closed'))), set: vi.fn(async () => null) };
    mount(source, 'dark');
    await act(async () => {});
    act(() => screen.getByTestId('choose').click());
    expect(screen.getByTestId('choose').textContent).toBe('light');
    expect(source.set).not.toHaveBeenCalled();
  });
});

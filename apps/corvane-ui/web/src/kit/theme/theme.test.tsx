import { act, cleanup, render, screen } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ThemeProvider, useTheme, type ThemeStore } from './theme-provider';
import {
  applyTheme,
  readStoredTheme,
  readThemeCookie,
  resolveTheme,
  themeCookie,
  writeStoredTheme,
  type ThemePreference,
} from './theme-values';

const themeBootScript = readFileSync(path.join(import.meta.dirname, '../../../public/theme-boot.js'), 'utf8');

function fakeStorage(value: string | null, failing = false): Storage {
  return {
    getItem: () => {
      if (failing) throw new Error('denied');
      return value;
    },
    setItem: () => {
      if (failing) throw new Error('quota');
    },
  } as unknown as Storage;
}

describe('stored theme', () => {
  it.each<[string | null, boolean, ThemePreference]>([
    ['light', false, 'light'],
    ['dark', false, 'dark'],
    ['system', false, 'system'],
    ['blue', false, 'system'],
    ['Dark', false, 'system'],
    [null, false, 'system'],
    ['dark', true, 'system'],
  ])('%j (storage failing: %s) reads as %s', (stored, failing, expected) => {
    expect(readStoredTheme(fakeStorage(stored, failing))).toBe(expected);
  });

  it('ignores a storage that refuses writes', () => {
    expect(() => writeStoredTheme('dark', fakeStorage(null, true))).not.toThrow();
  });

  // The boot file runs before the entry module; both must leave the page in the same state.
  it.each([['light'], ['dark'], ['system'], ['blue'], [null]])('the boot file and the entry module agree on %j', (stored) => {
    const root = document.documentElement;
    localStorage.clear();
    if (stored !== null) localStorage.setItem('corvane:theme', stored);
    root.setAttribute('data-theme', 'stale');
    new Function(themeBootScript)();
    const fromBootFile = root.getAttribute('data-theme');
    root.setAttribute('data-theme', 'stale');
    applyTheme(readStoredTheme());
    expect(root.getAttribute('data-theme')).toBe(fromBootFile);
    expect(fromBootFile).toBe(stored === 'light' || stored === 'dark' ? stored : null);
  });
});

describe('theme cookie', () => {
  it.each([
    ['dark', false, 'sendrel-theme=dark; Path=/; Max-Age=31536000; SameSite=Lax'],
    ['light', true, 'sendrel-theme=light; Path=/; Max-Age=31536000; SameSite=Lax; Secure'],
  ] as const)('%s over https=%s', (theme, secure, cookie) => {
    expect(themeCookie(theme, secure)).toBe(cookie);
  });

  it.each([
    ['a=1; sendrel-theme=dark', 'dark'],
    ['sendrel-theme=purple', 'system'],
    ['xsendrel-theme=dark', 'system'],
    ['', 'system'],
  ])('%j reads as %s', (cookies, theme) => {
    expect(readThemeCookie(cookies)).toBe(theme);
  });
});

it.each([
  ['system', true, 'dark'],
  ['system', false, 'light'],
  ['light', true, 'light'],
  ['dark', false, 'dark'],
] as const)('preference %s with a dark system %s resolves to %s', (pref, dark, resolved) => {
  expect(resolveTheme(pref, dark)).toBe(resolved);
});

function Probe() {
  const { theme, preference, setPreference } = useTheme();
  return (
    <button type="button" data-testid="probe" onClick={() => setPreference(preference === 'dark' ? 'light' : 'dark')}>
      {`${preference}/${theme}`}
    </button>
  );
}

function scriptedStore(initial: ThemePreference) {
  let listener: ((t: ThemePreference) => void) | null = null;
  const store = {
    read: vi.fn(async () => initial),
    write: vi.fn(async () => {}),
    subscribe: vi.fn((l: (t: ThemePreference) => void) => {
      listener = l;
      return () => (listener = null);
    }),
  } satisfies ThemeStore;
  return { store, push: (t: ThemePreference) => listener?.(t) };
}

describe('theme provider', () => {
  beforeEach(() => {
    localStorage.clear();
    document.cookie = 'sendrel-theme=; Max-Age=0; Path=/';
    document.documentElement.removeAttribute('data-theme');
  });
  afterEach(cleanup);

  it('starts from the cookie when the page gives no theme', () => {
    document.cookie = 'sendrel-theme=dark; Path=/';
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect(screen.getByTestId('probe').textContent).toBe('dark/dark');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });

  it('adopts the store, mirrors its changes locally and does not echo them back', async () => {
    const { store, push } = scriptedStore('dark');
    render(
      <ThemeProvider initialPreference="light" store={store}>
        <Probe />
      </ThemeProvider>,
    );
    await act(async () => {});
    expect(screen.getByTestId('probe').textContent).toBe('dark/dark');
    expect(localStorage.getItem('corvane:theme')).toBe('dark');
    act(() => push('system'));
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    expect(localStorage.getItem('corvane:theme')).toBe('system');
    expect(store.write).not.toHaveBeenCalled();
  });

  it('writes a choice made in the page to the store and the cookie', async () => {
    const { store } = scriptedStore('light');
    render(
      <ThemeProvider initialPreference="light" store={store}>
        <Probe />
      </ThemeProvider>,
    );
    await act(async () => {});
    act(() => screen.getByTestId('probe').click());
    expect(store.write.mock.calls).toEqual([['dark']]);
    expect(document.cookie).toContain('sendrel-theme=dark');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });
});

describe('style sheet', () => {
  const css = readFileSync(path.join(import.meta.dirname, '../styles/tokens.css'), 'utf8');
  const block = (after: string) => {
    const start = css.indexOf('{', css.indexOf(after)) + 1;
    return css.slice(start, css.indexOf('}', start)).trim();
  };

  it('states the dark theme the same way for the attribute and for the system preference', () => {
    const explicit = block(":root[data-wallpaper='black']");
    const system = block(':root:not([data-theme]):not([data-wallpaper])');
    expect(system.replace(/\s+/g, ' ')).toBe(explicit.replace(/\s+/g, ' '));
    expect(explicit).toContain('--qm-base: var(--qm-gray-900);');
    expect(explicit).toContain('color-scheme: dark;');
  });
});
